// The state of the dialog's controls kept in memory, for the views that draw them themselves or
// not at all (the terminal view, the unattended view). Knows no toolkit and no lock: the view
// that owns a store guards it.
#pragma once

#include <map>
#include <string>

#include "ui/control_rules.h"

namespace ui {

struct StoredControl {
    std::string text;
    bool visible = true;
    bool enabled = true;
    int check = 0;
    int lower = 0;
    int upper = 100;
    int pos = 0;
};

class ControlStore {
  public:
    // The control's state; an id seen for the first time starts visible and enabled.
    StoredControl& At(int id) { return m_controls[id]; }
    void Init(int id, bool visible, bool enabled) {
        StoredControl& c = At(id);
        c.visible = visible;
        c.enabled = enabled;
    }
    // A click as the dialog takes it: a hidden or disabled control gets none (false); an
    // automatic check box toggles and an automatic radio button checks itself first.
    bool Click(int id, bool checkBox, bool radioButton) {
        StoredControl& c = At(id);
        if (!c.visible || !c.enabled)
            return false;
        if (checkBox)
            c.check = c.check ? 0 : 1;
        if (radioButton)
            c.check = 1;
        return true;
    }

    // What a Windows control does with the values it is given.
    void ReplaceSel(int id, const std::string& text) { At(id).text += text; }
    int LineCountOf(int id) { return LineCount(At(id).text); }
    void SetRange(int id, int lower, int upper) {
        StoredControl& c = At(id);
        c.lower = RangeBound(lower);
        c.upper = RangeBound(upper);
        c.pos = ClampPos(c.pos, c.lower, c.upper);
    }
    void SetPos(int id, int pos) {
        StoredControl& c = At(id);
        c.pos = ClampPos(pos, c.lower, c.upper);
    }
    void OffsetPos(int id, int delta) { SetPos(id, At(id).pos + delta); }

  private:
    std::map<int, StoredControl> m_controls;
};

}  // namespace ui
