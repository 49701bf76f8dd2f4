// The smallest honest view of the wizard: it prints each screen, notice and caption as a line and
// answers every question at once (the licence accepted, the folder it was given, the downloads
// as offered). docs/architecture.md shows it as the model of a new front end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ui/wizard_view.h"

class PrintView final : public ui::WizardView {
  public:
    PrintView(std::ostream& out, std::string folder) : m_out(out), m_folder(std::move(folder)) {}

    // Next until the installation runs, then Done once it has ended; Exit where a notice leaves
    // the wizard on its screen (a refused folder: nobody types another).
    void RunWizard(ui::WizardEvents& events) override {
        events.OnPrepare();
        for (std::string s = Screen(); s == "Introduction" || s == "Licence" || s == "Folder";
             s = Screen()) {
            if (m_stuck)
                events.OnExit();
            events.OnNext();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait(lock, [this] { return m_screen == "Outcome"; });
        lock.unlock();
        events.OnNext();  // Done
    }

    void SetTitle(const std::string& title) override { Print("Title", title); }
    void AddLicenceLine(const std::string&) override {}
    void ShowIntro(const ui::IntroScreen& s) override { Show("Introduction", s.text); }
    void ShowLicence(const ui::LicenceScreen& s) override { Show("Licence", s.acceptText); }
    void ProposeFolder(const std::string&) override {}
    void ShowFolder(const ui::FolderScreen& s) override {
        m_downloads = ui::InitialDownloads(s);
        Show("Folder", m_folder);
    }
    void ShowProgress(const ui::ProgressScreen& s) override { Show("Progress", s.credit); }
    void ShowOutcome(const ui::Outcome& outcome) override {
        for (const ui::FailureReason& reason : outcome.reasons)
            Print("Reason", ui::ReasonLine(reason));
        Show("Outcome", outcome.text);
        m_ended.notify_all();
    }
    bool LicenceAccepted() override { return true; }
    std::string Folder() override { return m_folder; }
    ui::Downloads DownloadChoice() override { return m_downloads; }
    void Notify(ui::Notice notice, const std::string& text,
                const std::vector<ui::FailureReason>&) override {
        Print(ui::NoticeCaption(notice), text);
        m_stuck = notice == ui::Notice::FolderRefused;
    }
    ui::ExitAnswer AskExit(const std::string&) override { return ui::ExitAnswer::GoOn; }
    void SetCaption(ui::Line line, const std::string& text) override {
        Print(line == ui::Line::Item ? "Item" : "Overall", text);
    }
    std::string Caption(ui::Line) override { return {}; }  // AppendText's note goes alone
    void SetBarRange(ui::Line, int) override {}
    void SetBarPos(ui::Line, int) override {}
    void StepBar(ui::Line, int) override {}

  private:
    void Print(const std::string& what, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out << what << ": " << text << "\n";
    }
    void Show(const char* screen, const std::string& text) {
        Print(screen, text);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_screen = screen;
    }
    std::string Screen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_screen;
    }

    std::ostream& m_out;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::string m_screen;
    std::string m_folder;
    ui::Downloads m_downloads;
    bool m_stuck = false;
};
