#include "install/uninstall_run.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/paths.h"
#include "common/progress_line.h"
#include "common/reports.h"
#include "files/file_helpers.h"
#include "files/install_record.h"
#include "files/shortcuts.h"
#include "platform/file.h"
#include "platform/host.h"

namespace {

using Kind = RecordEntry::Kind;

// One thing to undo: the entries of one path merged (an install of the add-on over itself adds a
// second entry for a path; the first holds the backup, the last the file as it was left).
struct Target {
    Kind kind = Kind::Put;
    std::string path;
    std::vector<int> indices;  // the entries it stands for
    std::string digest;
    std::string backup;  // "" for none
    bool existed = false;
    std::string restoring;  // the backup's digest, once an uninstall began to put it back
};

// The targets of a record in the order of their first entry, and which are done already.
struct Plan {
    std::vector<Target> targets;
    std::vector<bool> undone;
};

Plan MakePlan(const RecordData& data) {
    Plan plan;
    std::map<std::string, size_t> byPath;  // kind and path to the target
    std::set<int> undone;
    std::map<int, std::string> restoring, rebased;
    std::map<int, size_t> targetOf;
    int index = 0;
    for (const RecordEntry& e : data.entries) {
        switch (e.kind) {
            case Kind::Undone:
                undone.insert(e.index);
                continue;
            case Kind::Restoring:
                restoring[e.index] = e.digest;
                continue;
            case Kind::Rebased:
                rebased[e.index] = e.backup;
                continue;
            default:
                break;
        }
        const int i = index++;
        const std::string key = std::to_string(static_cast<int>(e.kind)) + ":" + e.path;
        const bool merges = e.kind == Kind::Put || e.kind == Kind::Link;
        const auto found = merges ? byPath.find(key) : byPath.end();
        size_t at;
        if (found != byPath.end()) {
            at = found->second;
        } else {
            Target t;
            t.kind = e.kind;
            t.path = e.path;
            t.backup = e.backup == "=" ? "" : e.backup;
            t.existed = e.existed;
            plan.targets.push_back(t);
            at = plan.targets.size() - 1;
            if (merges)
                byPath.emplace(key, at);
        }
        Target& t = plan.targets[at];
        t.indices.push_back(i);
        if (!e.digest.empty())
            t.digest = e.digest;
        targetOf[i] = at;
    }
    for (const auto& [i, backup] : rebased)
        if (targetOf.count(i))
            plan.targets[targetOf[i]].backup = backup;
    for (const auto& [i, digest] : restoring)
        if (targetOf.count(i))
            plan.targets[targetOf[i]].restoring = digest;
    for (const Target& t : plan.targets)
        plan.undone.push_back(std::all_of(t.indices.begin(), t.indices.end(),
                                          [&](int i) { return undone.count(i) != 0; }));
    return plan;
}

// The SHA-256 of the file at path; empty when there is no such file.
std::string DigestOf(const std::string& path) {
    if (!plat::FileExists(path) || plat::DirectoryExists(path))
        return {};
    return G_RecordDigest(path);
}

class Uninstall {
  public:
    Uninstall(std::string folder, RecordData data, ProgressLine* item, ProgressLine* overall)
        : m_folder(std::move(folder)), m_data(std::move(data)), m_item(item), m_overall(overall) {}

    UninstallResult Run() {
        const Plan plan = MakePlan(m_data);
        m_overall->Setup("Removing the add-on ...", static_cast<int64_t>(plan.targets.size()), 0);
        for (size_t n = plan.targets.size(); n-- > 0;) {
            m_item->Setup("", 1, 0);
            const Target& t = plan.targets[n];
            if (!plan.undone[n] && Undo(t))
                Note(RecordEntry{Kind::Undone, {}, -1, {}, {}, false, t.indices.front()}, t);
            m_item->SetPos(1);
            m_overall->Step(1);
        }
        G_FlushProgress();  // the last file's caption too
        if (m_result.kind == ui::OutcomeKind::Removed) {
            RemoveRecord();
        } else if (m_result.kind == ui::OutcomeKind::RemovedChangesKept) {
            m_result.reasons.push_back(
                {"Backups kept", "", m_folder, "the game's own versions of the files kept above"});
        }
        m_overall->Setup("Finished", 1, 1);
        return std::move(m_result);
    }

  private:
    std::string Game(const std::string& relative) const {
        return G_JoinPath(m_data.gameFolder, relative);
    }
    std::string Backup(const std::string& name) const {
        return InstallRecord::BackupPathIn(m_folder, name);
    }

    // Every entry a target stands for is written as done (undo marks, a restoring note).
    void Note(RecordEntry entry, const Target& t) {
        std::vector<RecordEntry> lines;
        if (entry.kind == Kind::Undone) {
            for (int i : t.indices) {
                entry.index = i;
                lines.push_back(entry);
            }
        } else {
            lines.push_back(entry);
        }
        InstallRecord::Append(m_folder, lines);
    }

    void Failed(const Target& t, const std::string& detail) {
        const FailureNote note = G_TakeFailureNote();
        m_result.reasons.push_back({"Not removed", t.path, m_data.gameFolder,
                                    note.message.empty() ? detail : detail + ": " + note.message});
        m_result.kind = ui::OutcomeKind::RemoveFailed;
    }

    void Kept(const Target& t, const std::string& detail) {
        m_result.reasons.push_back({"Kept", t.path, m_data.gameFolder, detail});
        if (m_result.kind == ui::OutcomeKind::Removed)
            m_result.kind = ui::OutcomeKind::RemovedChangesKept;
    }

    bool Delete(const std::string& path) {
        if (plat::DeleteFile(path) || !plat::FileExists(path))
            return true;
        G_NoteFailure("it cannot be deleted");
        return false;
    }

    // The folders above a deleted file that it leaves empty go too (an install makes the folders
    // its files need), up to the game folder or the start menu's folder.
    static void RemoveEmptyFolders(const std::string& path, const std::string& stop) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path last = fs::weakly_canonical(plat::NativePath(stop), ec);
        if (last.filename().empty())
            last = last.parent_path();
        fs::path folder = fs::weakly_canonical(plat::NativePath(path), ec).parent_path();
        const std::string inside = last.string() + static_cast<char>(fs::path::preferred_separator);
        while (folder.string().rfind(inside, 0) == 0 && fs::is_empty(folder, ec) && !ec) {
            if (!fs::remove(folder, ec))
                break;
            folder = folder.parent_path();
        }
    }

    bool Rename(const std::string& from, const std::string& to) {
        try {
            File::Rename(from, to);
            return true;
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_UninstallFromRecord");
            return false;
        }
    }

    // Undoes one target as the disk holds it now; false when it is not done (kept or failed).
    bool Undo(const Target& t) {
        switch (t.kind) {
            case Kind::Put:
                return UndoPut(t);
            case Kind::Delete:
                return UndoDelete(t);
            case Kind::Link:
                return UndoLink(t);
            case Kind::Uninstaller:
                if (!plat::UnregisterUninstaller(t.path))
                    Failed(t, "the desktop's entry for removing the add-on cannot be taken away");
                return true;
            default:
                return true;
        }
    }

    bool UndoPut(const Target& t) {
        const std::string game = Game(t.path);
        const std::string now = DigestOf(game);
        const std::string backup = t.backup.empty() ? "" : Backup(t.backup);
        const bool backupThere = !backup.empty() && plat::FileExists(backup);
        m_item->SetText("Removing %s", G_StripPath(t.path).c_str());
        if (!now.empty() && now == t.digest) {
            if (backup.empty()) {
                if (!Delete(game)) {
                    Failed(t, "it cannot be deleted");
                    return false;
                }
                RemoveEmptyFolders(game, m_data.gameFolder);
                ++m_result.removed;
                return true;
            }
            if (!backupThere) {
                Kept(t, "the game's version is missing from the record");
                return false;
            }
            m_item->SetText("Restoring %s", G_StripPath(t.path).c_str());
            Note(
                RecordEntry{
                    Kind::Restoring, {}, -1, DigestOf(backup), {}, false, t.indices.front()},
                t);
            if (!Rename(backup, game)) {
                Failed(t, "the game's version cannot be put back");
                return false;
            }
            ++m_result.restored;
            return true;
        }
        if (backup.empty() && now.empty())
            return true;  // gone already
        if (!backupThere && !now.empty() && now == t.restoring)
            return true;  // put back by a run that was cut off after it
        if (backupThere && now == DigestOf(backup))
            return Delete(backup);  // the game's version stands already
        if (HandOver(t, backup))
            return true;
        Kept(t, backup.empty() ? "it changed since the add-on was installed"
                               : "it changed since the add-on was installed; the game's version "
                                 "stays in the record");
        return false;
    }

    bool UndoDelete(const Target& t) {
        const std::string game = Game(t.path);
        const std::string backup = Backup(t.backup);
        if (!plat::FileExists(backup))
            return true;  // put back already, or never moved
        m_item->SetText("Restoring %s", G_StripPath(t.path).c_str());
        if (!plat::FileExists(game)) {
            if (!Rename(backup, game)) {
                Failed(t, "the game's file cannot be put back");
                return false;
            }
            ++m_result.restored;
            return true;
        }
        if (DigestOf(game) == DigestOf(backup))
            return Delete(backup);
        Kept(t,
             "another file stands where the game's one was deleted; the game's stays in the "
             "record");
        return false;
    }

    bool UndoLink(const Target& t) {
        if (!plat::FileExists(t.path))
            return true;
        m_item->SetText("Removing %s", G_StripPath(t.path).c_str());
        const bool ours = t.digest.empty() ? !t.existed : DigestOf(t.path) == t.digest;
        if (!ours) {
            Kept(t, "the link changed since the add-on was installed");
            return false;
        }
        if (!Delete(t.path)) {
            Failed(t, "the link cannot be deleted");
            return false;
        }
        // A group the links made in the start menu goes with its last link.
        const std::string programs = G_GetProgramsFolder(nullptr);
        if (!programs.empty())
            RemoveEmptyFolders(t.path, programs);
        ++m_result.removed;
        return true;
    }

    // A file of this add-on that a later install of another add-on replaced: that install kept
    // this add-on's version as its backup. The game's version (or its absence) becomes that
    // backup instead, so that removing the other add-on puts back what the game had.
    bool HandOver(const Target& t, const std::string& backup) {
        const std::string root = G_JoinPath(m_data.gameFolder, InstallRecord::kRootName);
        std::error_code ec;
        for (const auto& dir : std::filesystem::directory_iterator(plat::NativePath(root), ec)) {
            const std::string other = dir.path().string();
            if (plat::SameDirectory(other, m_folder))
                continue;
            const std::optional<RecordData> data = InstallRecord::Read(other);
            if (!data)
                continue;
            const Plan plan = MakePlan(*data);
            for (size_t n = 0; n < plan.targets.size(); ++n) {
                const Target& o = plan.targets[n];
                if (plan.undone[n] || o.kind != Kind::Put || o.path != t.path || o.backup.empty())
                    continue;
                const std::string theirs = InstallRecord::BackupPathIn(other, o.backup);
                if (DigestOf(theirs) != t.digest)
                    continue;
                if (!backup.empty() && plat::FileExists(backup))
                    return Rename(backup, theirs);
                RecordEntry rebased{Kind::Rebased, {}, -1, {}, "", false, o.indices.front()};
                return InstallRecord::Append(other, {rebased}) && Delete(theirs);
            }
        }
        return false;
    }

    // Nothing is left for the user: the record goes, and the records' folder when it is empty.
    // The folder is renamed first, in one step, and deleted under its new name: a removal cut off
    // while it deletes never leaves a record folder that has lost its journal but kept the rest.
    void RemoveRecord() {
        std::error_code ec;
        // A program that runs in the record's folder (the record's own copy) steps out of it
        // first: Windows keeps a process's current folder from being deleted.
        if (plat::SameDirectory(plat::CurrentDirectory(), m_folder))
            std::filesystem::current_path(plat::NativePath(m_data.gameFolder), ec);
        const std::string doomed = G_RemovedRecordFolder(m_folder);
        std::filesystem::remove_all(plat::NativePath(doomed), ec);
        std::filesystem::rename(plat::NativePath(m_folder), plat::NativePath(doomed), ec);
        G_FinishRecordRemoval(m_folder);
    }

    std::string m_folder;
    RecordData m_data;
    ProgressLine* m_item;
    ProgressLine* m_overall;
    UninstallResult m_result;
};

}  // namespace

namespace {

// The records' folder that holds recordFolder, without its last separator.
std::string RecordsRoot(const std::string& recordFolder) {
    std::string root, name;
    G_SplitDirectory(recordFolder, root, name);
    if (!root.empty() && G_EndsInSeparator(root))
        root.pop_back();
    return root;
}

}  // namespace

std::string G_RemovedRecordFolder(const std::string& recordFolder) {
    return G_JoinPath(RecordsRoot(recordFolder), "~" + G_StripPath(recordFolder) + ".removed");
}

bool G_FinishRecordRemoval(const std::string& recordFolder) {
    std::error_code ec;
    const std::string doomed = G_RemovedRecordFolder(recordFolder);
    const bool leftOver = plat::DirectoryExists(doomed);
    if (leftOver)
        std::filesystem::remove_all(plat::NativePath(doomed), ec);
    std::filesystem::remove(plat::NativePath(RecordsRoot(recordFolder)), ec);  // only when empty
    return leftOver;
}

UninstallResult G_UninstallFromRecord(const std::string& recordFolder, ProgressLine* item,
                                      ProgressLine* overall) {
    std::optional<RecordData> data = InstallRecord::Read(recordFolder);
    if (!data) {
        UninstallResult result;
        result.kind = ui::OutcomeKind::RemoveFailed;
        result.reasons.push_back({"Not removed", "", recordFolder, "its record cannot be read"});
        return result;
    }
    return Uninstall(recordFolder, std::move(*data), item, overall).Run();
}
