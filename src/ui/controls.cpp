/*
 * Forwards each control operation to the bound view under the control's id, after passing the
 * pause gate on the calling thread.
 */
#include "ui/controls.h"

#include "platform/pause_gate.h"

namespace ui {
namespace {
// Returns the view so that the gate is passed before the view is entered. A null view is handed
// through unchecked, so a default-built Control must be bound before use.
inline DialogView* Gate(DialogView* view) {
    plat::PauseGate::Instance().Pass();
    return view;
}
}  // namespace

void Control::SetText(const std::string& text) {
    Gate(m_view)->SetText(m_id, text);
}
std::string Control::GetText() const {
    return Gate(m_view)->GetText(m_id);
}
void Control::Show(bool visible) {
    Gate(m_view)->SetVisible(m_id, visible);
}
bool Control::IsVisible() const {
    return Gate(m_view)->IsVisible(m_id);
}
void Control::Enable(bool enabled) {
    Gate(m_view)->SetEnabled(m_id, enabled);
}
bool Control::IsEnabled() const {
    return Gate(m_view)->IsEnabled(m_id);
}
void Control::SetCheck(int state) {
    Gate(m_view)->SetCheck(m_id, state);
}
int Control::GetCheck() const {
    return Gate(m_view)->GetCheck(m_id);
}
void Control::ReplaceSel(const std::string& text) {
    Gate(m_view)->ReplaceSel(m_id, text);
}
int Control::GetLineCount() const {
    return Gate(m_view)->GetLineCount(m_id);
}
void Control::SetRange(int lower, int upper) {
    Gate(m_view)->SetRange(m_id, lower, upper);
}
void Control::SetPos(int pos) {
    Gate(m_view)->SetPos(m_id, pos);
}
// The view gets the delta in one call, so no pause can fall between reading the old position and
// storing the new one.
void Control::OffsetPos(int delta) {
    Gate(m_view)->OffsetPos(m_id, delta);
}

}  // namespace ui
