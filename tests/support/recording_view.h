// A dialog view for the local-operations tests: the headless view, with every caption and bar
// call recorded in order, and the two progress lines of the progress screen bound to their real
// control ids.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/progress_line.h"
#include "support/progress_lines.h"
#include "ui/headless/headless_view.h"

namespace testing_support {

struct Call {
    enum Kind { Text, Range, Pos, Offset } kind;
    int id;
    int value;  // Range: the upper bound; Pos: the position; Offset: the delta
    std::string text;
};

class RecordingView final : public ui::DialogView {
  public:
    ui::HeadlessView inner;
    std::vector<Call> calls;
    // Runs after every recorded call, with the call (lets a test act in the middle of a copy).
    std::function<void(const Call&)> onCall;

    // The positions set on one bar, in order.
    std::vector<int> Positions(int id) const {
        std::vector<int> out;
        for (const Call& c : calls)
            if (c.id == id && c.kind == Call::Pos)
                out.push_back(c.value);
        return out;
    }
    std::vector<int> Ranges(int id) const {
        std::vector<int> out;
        for (const Call& c : calls)
            if (c.id == id && c.kind == Call::Range)
                out.push_back(c.value);
        return out;
    }
    std::vector<std::string> Texts(int id) const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.id == id && c.kind == Call::Text)
                out.push_back(c.text);
        return out;
    }
    void Clear() { calls.clear(); }

    void RunModal(ui::DialogEvents& events) override { inner.RunModal(events); }
    void SetText(int id, const std::string& text) override {
        inner.SetText(id, text);
        Record({Call::Text, id, 0, text});
    }
    std::string GetText(int id) override { return inner.GetText(id); }
    void SetVisible(int id, bool visible) override { inner.SetVisible(id, visible); }
    bool IsVisible(int id) override { return inner.IsVisible(id); }
    void SetEnabled(int id, bool enabled) override { inner.SetEnabled(id, enabled); }
    bool IsEnabled(int id) override { return inner.IsEnabled(id); }
    void SetCheck(int id, int state) override { inner.SetCheck(id, state); }
    int GetCheck(int id) override { return inner.GetCheck(id); }
    void ReplaceSel(int id, const std::string& text) override { inner.ReplaceSel(id, text); }
    int GetLineCount(int id) override { return inner.GetLineCount(id); }
    void SetRange(int id, int lower, int upper) override {
        inner.SetRange(id, lower, upper);
        Record({Call::Range, id, upper, {}});
    }
    void SetPos(int id, int pos) override {
        inner.SetPos(id, pos);
        Record({Call::Pos, id, pos, {}});
    }
    void OffsetPos(int id, int delta) override {
        inner.OffsetPos(id, delta);
        Record({Call::Offset, id, delta, {}});
    }
    int GetPos(int id) override { return inner.GetPos(id); }
    void Redraw() override { inner.Redraw(); }
    void SetTitle(const std::string& title) override { inner.SetTitle(title); }
    std::string GetTitle() override { return inner.GetTitle(); }
    int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override {
        return inner.ShowMessage(text, caption, type);
    }
    bool ChooseFile(const std::string& title, ui::ChosenFile& chosen) override {
        return inner.ChooseFile(title, chosen);
    }

  private:
    void Record(Call call) {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
};

// The progress screen's lines over a view that records every call.
using ProgressScreen = testing_support::ProgressLines<RecordingView>;

}  // namespace testing_support
