// The wizard's view contract: the download boxes' rule that the views keeping the choice
// themselves follow (the terminal and unattended views), held against the dialog of template 102
// that takes the same clicks; and the line a failure's reason reads as.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ui/dialog/template_dialog.h"
#include "ui/headless/headless_view.h"
#include "ui/wizard_view.h"

namespace {

using ui::Downloads;
using ui::FolderScreen;

// The clicks a person can make on the three boxes.
enum Box { kDownload, kFtp, kHttp };
constexpr int kBoxIds[] = {ui::IDC_DOWNLOAD_CHECK, ui::IDC_FTP_CHECK, ui::IDC_HTTP_CHECK};

struct Boxes {
    Downloads checked;
    bool enabled[3] = {};
    bool operator==(const Boxes& o) const {
        return checked == o.checked && enabled[0] == o.enabled[0] && enabled[1] == o.enabled[1] &&
               enabled[2] == o.enabled[2];
    }
};

std::ostream& operator<<(std::ostream& os, const Boxes& b) {
    return os << "checked " << b.checked.download << b.checked.ftp << b.checked.http << " enabled "
              << b.enabled[0] << b.enabled[1] << b.enabled[2];
}

// The boxes as the rule of ui/wizard_view.h leaves them after the clicks: a click on a disabled
// box does nothing.
Boxes ByTheRule(const FolderScreen& screen, const std::vector<Box>& clicks) {
    Downloads d = ui::InitialDownloads(screen);
    for (Box click : clicks) {
        if (click == kDownload && ui::DownloadBoxEnabled(screen)) {
            d = ui::WithDownload(screen, !d.download);
        } else if (click == kFtp && ui::FtpBoxEnabled(screen, d)) {
            d.ftp = !d.ftp;
            d = ui::AfterProtocolChange(screen, d);
        } else if (click == kHttp && ui::HttpBoxEnabled(screen, d)) {
            d.http = !d.http;
            d = ui::AfterProtocolChange(screen, d);
        }
    }
    return {d,
            {ui::DownloadBoxEnabled(screen), ui::FtpBoxEnabled(screen, d),
             ui::HttpBoxEnabled(screen, d)}};
}

// Shows the folder screen on the dialog of template 102 and nothing else.
class FolderOnly final : public ui::WizardEvents {
  public:
    FolderOnly(ui::WizardView& view, FolderScreen screen) : m_view(view), m_screen(screen) {}
    void OnPrepare() override { m_view.ShowFolder(m_screen); }
    void OnNext() override {}
    void OnExit() override {}

  private:
    ui::WizardView& m_view;
    FolderScreen m_screen;
};

// The same clicks on the dialog's real check boxes.
Boxes OnTheDialog(const FolderScreen& screen, const std::vector<Box>& clicks) {
    ui::HeadlessView view;
    ui::TemplateDialog dialog(view);
    FolderOnly events(dialog, screen);
    std::thread ui([&] { dialog.RunWizard(events); });
    for (Box click : clicks)
        view.Click(kBoxIds[click]);
    EXPECT_TRUE(view.WaitFor([](ui::HeadlessView& v) { return v.UiIdle(); }, 10000));
    Boxes boxes;
    boxes.checked = dialog.DownloadChoice();
    for (int i = 0; i < 3; ++i)
        boxes.enabled[i] = view.IsEnabled(kBoxIds[i]);
    view.Close();
    ui.join();
    return boxes;
}

TEST(DownloadRule, AgreesWithTheDialogsCheckBoxesForEveryServerListAndClicks) {
    // Every sequence of up to three clicks.
    std::vector<std::vector<Box>> sequences{{}};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::vector<Box>> longer;
        for (const auto& s : sequences)
            if (static_cast<int>(s.size()) == length - 1)
                for (Box b : {kDownload, kFtp, kHttp}) {
                    auto next = s;
                    next.push_back(b);
                    longer.push_back(next);
                }
        sequences.insert(sequences.end(), longer.begin(), longer.end());
    }
    for (bool ftp : {false, true}) {
        for (bool http : {false, true}) {
            FolderScreen screen;
            screen.servers = ftp || http;
            screen.ftpServers = ftp;
            screen.httpServers = http;
            for (const auto& clicks : sequences) {
                SCOPED_TRACE(::testing::Message() << "ftp servers " << ftp << ", http servers "
                                                  << http << ", " << clicks.size() << " clicks");
                EXPECT_EQ(ByTheRule(screen, clicks), OnTheDialog(screen, clicks));
            }
        }
    }
}

// As the folder screen first shows the boxes, for each kind of server list.
TEST(DownloadRule, StartsAsTheFolderScreenShowsTheBoxes) {
    struct Case {
        bool ftp, http;
        Boxes expected;
    };
    const Case cases[] = {
        {false, false, {{false, false, false}, {false, false, false}}},
        {true, false, {{true, true, false}, {true, true, false}}},
        {false, true, {{true, false, true}, {true, false, true}}},
        {true, true, {{true, true, true}, {true, true, true}}},
    };
    for (const Case& c : cases) {
        FolderScreen screen;
        screen.servers = c.ftp || c.http;
        screen.ftpServers = c.ftp;
        screen.httpServers = c.http;
        EXPECT_EQ(ByTheRule(screen, {}), c.expected) << "ftp " << c.ftp << " http " << c.http;
    }
}

TEST(ReasonLine, NamesWhatFailedTheFileThePlaceAndWhy) {
    struct Case {
        ui::FailureReason reason;
        std::string line;
    };
    const Case cases[] = {
        {{"Download failed", "maps\\x.bsp", "http://h:80/q3/maps\\", "the server answered 404"},
#if defined(_WIN32)
         "Download failed: maps\\x.bsp (http://h:80/q3/maps\\): the server answered 404"},
#else
         "Download failed: maps/x.bsp (http://h:80/q3/maps/): the server answered 404"},
#endif
        {{"Refused", "x\\", "", "there is no such folder"},
#if defined(_WIN32)
         "Refused: x\\: there is no such folder"},
#else
         "Refused: x/: there is no such folder"},
#endif
        {{"Download failed", "", "", "no server is left"}, "Download failed: no server is left"},
        {{"Copy failed", "a.pk3", "", ""}, "Copy failed: a.pk3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ReasonLine(c.reason), c.line);
}

}  // namespace
