/*
 * Keeps a journal of what an install changes, with the replaced and deleted files as backups
 * beside it. Begin starts the journal or continues an earlier one; later calls note entries in
 * memory and Flush appends them as lines of tab-separated, escaped fields. For a replaced file the
 * order matters: the backup is made, its folder is flushed, the entry is written, and the new file
 * may take the place after that. BeforePut and NoteUninstaller leave the Flush to their caller;
 * DeleteToBackup, BeforeLink and AfterLink do it themselves.
 */
#include "files/install_record.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "common/open_file.h"
#include "common/paths.h"
#include "common/reports.h"
#include "files/digest_check.h"
#include "files/file_helpers.h"
#include "platform/host.h"

namespace {

// Read compares the whole first line with this, so a change here makes it refuse the journals
// already on the disk.
constexpr const char* kHeader = "q3setup-record\t1";

// A field of a line: tabs, line ends and backslashes escaped, so that any name fits one line.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    // One field from the start, so that f[0] exists even for an empty line, as Read and ParseEntry
    // rely on.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            // Undoes Escape: t, n and r give their control characters, and any other character
            // stands for itself, which covers the doubled backslash. A lone backslash at the end
            // of the line falls to the branch below and is kept.
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "\t" : "") + Escape(fields[i]);
    return line + "\n";
}

// The words stand in journals on the disk and serve both EntryLine and ParseEntry: after a change
// to one, ParseEntry would drop the older entries that use it.
constexpr struct {
    RecordEntry::Kind kind;
    const char* word;
} kWords[] = {
    {RecordEntry::Kind::Put, "put"},
    {RecordEntry::Kind::Delete, "delete"},
    {RecordEntry::Kind::Link, "link"},
    {RecordEntry::Kind::Uninstaller, "uninstaller"},
    {RecordEntry::Kind::Restoring, "restoring"},
    {RecordEntry::Kind::Undone, "undone"},
    {RecordEntry::Kind::Rebased, "rebased"},
};

// The order and number of fields must agree with ParseEntry, which drops an entry with fewer
// fields and ignores further ones. Put and Delete have the backup's name in the place where Link
// has its existed flag.
std::string EntryLine(const RecordEntry& e) {
    const char* word = "";
    for (const auto& w : kWords)
        if (w.kind == e.kind)
            word = w.word;
    switch (e.kind) {
        case RecordEntry::Kind::Put:
        case RecordEntry::Kind::Delete:
            return Line({word, e.path, std::to_string(e.size), e.digest, e.backup});
        case RecordEntry::Kind::Link:
            return Line({word, e.path, std::to_string(e.size), e.digest, e.existed ? "1" : "0"});
        case RecordEntry::Kind::Uninstaller:
            return Line({word, e.path});
        case RecordEntry::Kind::Restoring:
            return Line({word, std::to_string(e.index), e.digest});
        case RecordEntry::Kind::Undone:
            return Line({word, std::to_string(e.index)});
        case RecordEntry::Kind::Rebased:
            return Line({word, std::to_string(e.index), e.backup});
    }
    return {};
}

int64_t Number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// An entry read back; nullopt for a line this program does not know (a later one may write more).
std::optional<RecordEntry> ParseEntry(const std::vector<std::string>& f) {
    RecordEntry e;
    const auto known = std::find_if(std::begin(kWords), std::end(kWords),
                                    [&](const auto& w) { return f[0] == w.word; });
    if (known == std::end(kWords))
        return std::nullopt;
    e.kind = known->kind;
    switch (e.kind) {
        case RecordEntry::Kind::Put:
        case RecordEntry::Kind::Delete:
            if (f.size() < 5)
                return std::nullopt;
            e.path = f[1];
            e.size = Number(f[2]);
            e.digest = f[3];
            e.backup = f[4];
            break;
        case RecordEntry::Kind::Link:
            if (f.size() < 5)
                return std::nullopt;
            e.path = f[1];
            e.size = Number(f[2]);
            e.digest = f[3];
            e.existed = f[4] == "1";
            break;
        case RecordEntry::Kind::Uninstaller:
            if (f.size() < 2)
                return std::nullopt;
            e.path = f[1];
            break;
        case RecordEntry::Kind::Restoring:
        case RecordEntry::Kind::Rebased:
            if (f.size() < 3)
                return std::nullopt;
            e.index = static_cast<int>(Number(f[1]));
            e.digest = e.kind == RecordEntry::Kind::Restoring ? f[2] : "";
            e.backup = e.kind == RecordEntry::Kind::Rebased ? f[2] : "";
            break;
        case RecordEntry::Kind::Undone:
            if (f.size() < 2)
                return std::nullopt;
            e.index = static_cast<int>(Number(f[1]));
            break;
    }
    return e;
}

std::string JournalPath(const std::string& folder) {
    return G_JoinPath(folder, InstallRecord::kJournalName);
}

// Appends text to the file at path (made when missing) and puts it on the disk.
bool AppendText(const std::string& path, const std::string& text) {
    // modeCreate is asked for a missing file alone; an existing journal is opened as it is, and
    // the seek to its end puts the new text after the earlier entries.
    const bool exists = plat::FileExists(path);
    std::unique_ptr<File> file = G_OpenFile(
        path.c_str(),
        (exists ? File::modeReadWrite : File::modeCreate | File::modeWrite) | File::typeBinary,
        "G_WriteInstallRecord");
    if (!file)
        return false;
    try {
        file->Seek(0, File::end);
        file->Write(text.data(), static_cast<unsigned>(text.size()));
        file->Close();  // on the disk when it returns
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_WriteInstallRecord");
        file->Abort();
        return false;
    }
    return true;
}

// The copy on the disk under to of what source holds, written beside it and renamed into place;
// false (nothing left) when it fails.
bool WriteWhole(std::istream& source, const std::string& to) {
    const std::string temporary = G_TempFileName(to);
    std::unique_ptr<File> target =
        G_OpenFile(temporary.c_str(),
                   File::modeCreate | File::modeWrite | File::typeBinary | File::modeTemporary,
                   "G_KeepProgram");
    if (!target)
        return false;
    bool whole = true;
    try {
        std::vector<char> buffer(256 * 1024);
        // A short last read sets the stream's fail state but still has bytes to write: a program
        // of 300 KiB comes as 262144 and then 45056 bytes, and the loop ends after the second.
        while (source) {
            source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (source.gcount() > 0)
                target->Write(buffer.data(), static_cast<unsigned>(source.gcount()));
        }
        // A read error ends the loop too, but without the end of the file; such a cut copy is not
        // renamed into place.
        whole = source.eof();
        target->Close();  // on the disk when it returns
        if (whole)
            File::Rename(temporary, to);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_KeepProgram");
        target->Abort();
        whole = false;
    }
    if (!whole)
        plat::DeleteFile(temporary);
    return whole;
}

// A copy of the running program under to. The program is read without an exclusive open:
// another copy of it may be running and reading it at the same time, and a running program may
// be held open by the system.
bool CopyProgram(const std::string& from, const std::string& to) {
    std::ifstream source(plat::NativePath(from), std::ios::binary);
    if (!source) {
        G_NoteFailure("the program cannot be read: " + plat::DisplayPath(from));
        return false;
    }
    return WriteWhole(source, to);
}

// A copy of the file at from, on the disk under to; false (nothing left) when it fails.
bool CopyWhole(const std::string& from, const std::string& to) {
    std::unique_ptr<File> source =
        G_OpenFile(from.c_str(), File::modeRead | File::typeBinary, "G_KeepBackup");
    if (!source)
        return false;
    // Taken for the check after the loop, since G_GetFileBlock returns 0 both at the end and on a
    // failure. Of 10000 bytes, 4096, 4096 and 1808 have to arrive; a stop at 8192 counts as a
    // failed copy, and its temporary file is deleted.
    const int64_t length = G_GetFileLegnth(*source);
    const std::string temporary = G_TempFileName(to);
    std::unique_ptr<File> target =
        G_OpenFile(temporary.c_str(),
                   File::modeCreate | File::modeWrite | File::typeBinary | File::modeTemporary,
                   "G_KeepBackup");
    if (!target) {
        source->Abort();
        return false;
    }
    int64_t moved = 0;
    for (unsigned n; (n = G_GetFileBlock(*source, *target)) > 0;)
        moved += n;
    source->Abort();
    bool whole = moved == length;
    try {
        target->Close();  // on the disk when it returns
        if (whole)
            File::Rename(temporary, to);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_KeepBackup");
        whole = false;
    }
    if (!whole)
        plat::DeleteFile(temporary);
    return whole;
}

}  // namespace

std::string G_RecordDigest(const std::string& path) {
    return G_FileSha256(path);
}

InstallRecord::InstallRecord() = default;
InstallRecord::~InstallRecord() = default;

// Keeps ASCII letters, in lower case, and digits; a run of other characters between them becomes
// one dash: "My Map Pack! (v2)" gives "my-map-pack-v2". No separator or dot gets into the path
// this way. Titles that differ just in case or punctuation share a folder, and so a journal.
std::string InstallRecord::FolderName(const std::string& title) {
    std::string name;
    for (char c : title) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
        else if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    if (name.size() > 64)
        name.resize(64);
    return name.empty() ? "add-on" : name;
}

std::string InstallRecord::FolderFor(const std::string& gameFolder, const std::string& title) {
    return G_JoinPath(G_JoinPath(gameFolder, kRootName), FolderName(title));
}

std::optional<RecordData> InstallRecord::Read(const std::string& folder) {
    std::unique_ptr<File> file =
        G_OpenFile(JournalPath(folder).c_str(), File::modeRead | File::typeBinary);
    if (!file)
        return std::nullopt;
    std::string text;
    char block[kBlockSize];
    try {
        for (unsigned n; (n = file->Read(block, sizeof block)) > 0;)
            text.append(block, n);
    } catch (const FileException&) {
        file->Abort();
        return std::nullopt;
    }
    file->Abort();

    RecordData data;
    bool headed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;  // a line cut off by a killed run is no entry
        const std::vector<std::string> f = Fields(text.substr(start, end - start));
        start = end + 1;
        if (!headed) {
            // The line is rebuilt from its fields for the comparison. A file that starts with any
            // other line gives nullopt rather than a partial record.
            if (Line(f) != std::string(kHeader) + "\n")
                return std::nullopt;
            headed = true;
        } else if (f[0] == "title" && f.size() > 1) {
            data.title = f[1];
        } else if (f[0] == "folder" && f.size() > 1) {
            data.gameFolder = f[1];
        } else if (f[0] == "script" && f.size() > 1) {
            data.script = f[1];
        } else if (auto entry = ParseEntry(f)) {
            data.entries.push_back(std::move(*entry));
        }
    }
    if (!headed)
        return std::nullopt;
    return data;
}

bool InstallRecord::Append(const std::string& folder, const std::vector<RecordEntry>& entries) {
    std::string text;
    for (const RecordEntry& e : entries)
        text += EntryLine(e);
    return text.empty() || AppendText(JournalPath(folder), text);
}

bool InstallRecord::Begin(const std::string& gameFolder, const std::string& title,
                          const std::string& script) {
    const std::string folder = FolderFor(gameFolder, title);
    G_CreateDirectories(G_JoinPath(folder, kBackupsName));
    if (std::optional<RecordData> earlier = Read(folder)) {
        // A repeated install continues the earlier journal: the title, game folder and script
        // lines in it stay, and new entries go after the old ones.
        m_data = std::move(*earlier);
        // What later steps ask of the entries is kept; the entries themselves are on the disk.
        for (const RecordEntry& e : m_data.entries) {
            Index(e);
            if (!e.backup.empty() && e.backup != "=")
                m_backupBytes += G_GetFileLengthByName(BackupPathIn(folder, e.backup));
        }
        m_data.entries.clear();
        m_data.entries.shrink_to_fit();
    } else {
        m_data = RecordData{title, gameFolder, script, {}};
        if (!AppendText(JournalPath(folder), std::string(kHeader) + "\n" + Line({"title", title}) +
                                                 Line({"folder", gameFolder}) +
                                                 Line({"script", script}))) {
            G_NoteFailure("the install record cannot be written");
            return false;
        }
    }
    // Set last: until then Flush refuses, so no entry is written for a record that did not begin.
    m_folder = folder;
    m_gameFolder = gameFolder;
    return true;
}

std::string InstallRecord::BackupPathIn(const std::string& folder, const std::string& name) {
    return G_JoinPath(G_JoinPath(folder, kBackupsName), name);
}

std::string InstallRecord::BackupPath(const std::string& name) const {
    return BackupPathIn(m_folder, name);
}

// Keeps what later puts ask: which paths were put before, and a number above each backup used.
// Backup "7" raises m_nextBackup to 8, and a later entry with "3" does not lower it.
void InstallRecord::Index(const RecordEntry& e) {
    if (e.kind == RecordEntry::Kind::Put)
        m_putPaths.insert(e.path);
    if (!e.backup.empty() && e.backup != "=")
        m_nextBackup = std::max(m_nextBackup, Number(e.backup) + 1);
}

void InstallRecord::Note(RecordEntry e) {
    // Indexed before it is written, so that a second put of the same path in one batch already
    // gets "=", and a backup number is taken even while no file of that name exists.
    Index(e);
    m_pending.push_back(std::move(e));
}

std::string InstallRecord::NextBackupName() {
    // A backup left by a run cut off before its entry was written is not overwritten.
    while (plat::FileExists(BackupPath(std::to_string(m_nextBackup))))
        ++m_nextBackup;
    return std::to_string(m_nextBackup);
}

bool InstallRecord::KeepBackup(const std::string& path, const std::string& name) {
    const std::string backup = BackupPath(name);
    // A hard link needs no copying, and holds the old data as long as the new file is renamed over
    // the path rather than written into it. Where the link cannot be made, the file is copied.
    if (plat::HardLink(path, backup) || CopyWhole(path, backup)) {
        m_backupMade = true;
        m_backupBytes += G_GetFileLengthByName(backup);
        return true;
    }
    G_NoteFailure("its backup cannot be kept in " + m_folder);
    return false;
}

// nothingThere spares the look at the disk, so it must be true just where that is certain: an old
// file would otherwise be replaced without a backup. When a backup cannot be kept, nothing is
// noted and the caller must leave the file alone.
bool InstallRecord::BeforePut(const std::string& relative, int64_t size, const std::string& digest,
                              bool nothingThere) {
    RecordEntry e;
    e.kind = RecordEntry::Kind::Put;
    e.path = relative;
    e.size = size;
    e.digest = digest;
    const bool earlier = m_putPaths.count(relative) != 0;
    const std::string path = G_JoinPath(m_gameFolder, relative);
    // What lies there now came from an earlier put. If that one kept backup "3", an entry with "="
    // leaves "3" as the way back; if it found nothing there, that stands as well.
    if (earlier) {
        e.backup = "=";  // the first install's backup stands
    } else if (!nothingThere && plat::FileExists(path) && !plat::DirectoryExists(path)) {
        e.backup = NextBackupName();
        if (!KeepBackup(path, e.backup))
            return false;
    }
    Note(std::move(e));
    return true;
}

bool InstallRecord::DeleteToBackup(const std::string& relative) {
    const std::string path = G_JoinPath(m_gameFolder, relative);
    if (!plat::FileExists(path) || plat::DirectoryExists(path))
        return false;
    // A file another program holds open is in use: it is not deleted, so not moved either.
    std::unique_ptr<File> probe = G_OpenFile(path.c_str(), File::modeWrite | File::typeBinary);
    if (!probe)
        return false;
    probe->Abort();
    RecordEntry e;
    e.kind = RecordEntry::Kind::Delete;
    e.path = relative;
    e.size = G_GetFileLengthByName(path);
    e.digest = G_RecordDigest(path);
    e.backup = NextBackupName();
    Note(e);
    // The entry reaches the disk before the move. A run cut off in between leaves an entry without
    // its backup and the file still in place; the other order could leave a moved file that no
    // entry mentions. When the rename fails, the entry stays in the journal too.
    if (!Flush())
        return false;
    try {
        File::Rename(path, BackupPath(e.backup));
    } catch (const FileException& ex) {
        G_ReportFileException(ex, "G_RemoveFile");
        return false;
    }
    m_backupBytes += e.size;
    return true;
}

bool InstallRecord::BeforeLink(const std::string& file) {
    RecordEntry e;
    e.kind = RecordEntry::Kind::Link;
    e.path = file;
    // Looked at before the link is written, since afterwards a new file and one that was there
    // already look alike.
    e.existed = plat::FileExists(file);
    Note(std::move(e));
    return Flush();
}

// Adds a second Link entry with the size and digest of the file as written; whether one existed
// before is told by BeforeLink's entry. A missing file is no failure here: nothing is noted.
bool InstallRecord::AfterLink(const std::string& file) {
    if (!plat::FileExists(file))
        return true;
    RecordEntry e;
    e.kind = RecordEntry::Kind::Link;
    e.path = file;
    e.size = G_GetFileLengthByName(file);
    e.digest = G_RecordDigest(file);
    Note(std::move(e));
    return Flush();
}

void InstallRecord::NoteUninstaller(const std::string& place) {
    RecordEntry e;
    e.kind = RecordEntry::Kind::Uninstaller;
    e.path = place;
    Note(std::move(e));
}

// Names the kept program after the script, with the program's own extension: the script "pack.cfg"
// and the program "setup.exe" give "pack.exe" beside a copy of "pack.cfg". An empty result means
// that a step failed; what the steps before it copied stays.
std::string InstallRecord::KeepProgram(const std::string& program, const std::string& script) {
    std::string base = G_StripPath(script);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    std::string extension = G_StripPath(program);
    const size_t dot = extension.rfind('.');
    extension = dot == std::string::npos ? "" : extension.substr(dot);
    const std::string kept = G_JoinPath(m_folder, base + extension);
    if (!CopyProgram(program, kept) ||
        !CopyWhole(script, G_JoinPath(m_folder, G_StripPath(script))) ||
        !plat::MakeExecutable(kept))
        return {};
    return kept;
}

std::string InstallRecord::Id() const {
    // FNV-1a of the game folder tells two installs of one add-on into two folders apart.
    uint32_t hash = 2166136261u;
    // Taken as unsigned char, as a signed one would extend bytes above 127 into the upper bits and
    // give another hash. The product wraps at 32 bits, as FNV-1a intends.
    for (unsigned char c : m_gameFolder)
        hash = (hash ^ c) * 16777619u;
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    // Eight digits, highest first, with leading zeros: 0x1a gives "0000001a".
    for (int shift = 28; shift >= 0; shift -= 4)
        hex += kDigits[(hash >> shift) & 15];
    return "q3setup." + FolderName(m_data.title) + "." + hex;
}

bool InstallRecord::Flush() {
    if (m_folder.empty())
        return false;
    // The backups' names reach the disk before the entries that count on them.
    if (m_backupMade) {
        try {
            File::FlushFolder(G_JoinPath(m_folder, kBackupsName));
        } catch (const FileException& e) {
            G_ReportFileException(e, "G_WriteInstallRecord");
            G_NoteFailure("the install record cannot be written");
            return false;
        }
        // Cleared after the folder was flushed; on a failure it stays set and the next Flush tries
        // again. The pending entries are likewise kept until they are written.
        m_backupMade = false;
    }
    if (!Append(m_folder, m_pending)) {
        G_NoteFailure("the install record cannot be written");
        return false;
    }
    m_pending.clear();
    return true;
}
