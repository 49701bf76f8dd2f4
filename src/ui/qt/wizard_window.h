// The dialog window of the Qt view: template 102 built as widgets, the keyboard and mouse turned
// into the wizard's commands, message boxes and the file chooser. Lives on the UI thread; the
// view (qt_view.h) carries every call from other threads here. Private to the Qt view.
#pragma once

#include <QDialog>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "res/dialog_template.h"
#include "ui/controls.h"
#include "ui/event_relay.h"
#include "ui/qt/artwork.h"
#include "ui/qt/dialog_units.h"

namespace ui::qtview {

class WizardWindow : public QDialog {
  public:
    WizardWindow();

    struct Entry {
        const res::ControlDef* def = nullptr;
        QWidget* widget = nullptr;
        std::string text;  // the text as last set, byte for byte
    };
    Entry* Find(int id);
    BaseUnits Units() const { return m_units; }

    // The handlers that clicks and keys go to; nullptr drops them.
    void SetEvents(DialogEvents* events) { m_relay.Attach(events); }
    // The first exception that left a handler (it also ended the modal loop).
    std::exception_ptr TakeFailure() { return m_relay.TakeFailure(); }
    // Gives the focus to the first visible, enabled control with a tab stop, in template order.
    void FocusFirstTabStop();
    void End() { done(0); }

    void SetText(Entry& e, const std::string& text);
    std::string GetText(Entry& e);
    void SetCheck(Entry& e, int state);
    int GetCheck(Entry& e);
    void ReplaceSel(Entry& e, const std::string& text);
    int GetLineCount(Entry& e);
    void SetRange(Entry& e, int lower, int upper);
    void SetPos(Entry& e, int pos);
    void OffsetPos(Entry& e, int delta);
    int GetPos(Entry& e);
    int Message(const std::string& text, const std::string& caption, unsigned type);
    bool Choose(const std::string& title, ChosenFile& chosen);

    void reject() override;  // Escape, through QDialog: the cancel command, never a close

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Create(const res::ControlDef& def);
    bool HandleKey(QKeyEvent* event);
    void PressDefault();
    void Command(int id);
    void Cancel();
    template <class F>
    void Dispatch(F&& f);

    BaseUnits m_units;
    std::map<int, Entry> m_entries;
    std::vector<IconImage> m_icons;
    EventRelay<> m_relay;
};

}  // namespace ui::qtview
