// The record of what an install did to a game folder, for its uninstall.
//
// One folder per add-on, named from the script's title, below the game folder:
//   <game>\.q3setup\<name>\record.txt   the journal, one line an entry
//   <game>\.q3setup\<name>\backups\     the game's files the add-on replaced or deleted, numbered
//   <game>\.q3setup\<name>\setup[.exe], setup.ini   the program and its script, which remove it
//
// Each entry is on the disk before the step it describes (the file put in place, the file moved
// among the backups, the link made), so a run cut off at any moment leaves a record of at least
// what it did; the uninstall looks at what the disk holds for each entry. A backup is a second
// name of the old file (a hard link) where the file system has them, so that replacing the game's
// file moves no data; elsewhere a copy. An install of the same add-on over itself keeps the first
// backups: the state before the first install is the one to return to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class File;

struct RecordEntry {
    enum class Kind {
        Put,          // a file of the add-on put at path (relative to the game folder)
        Delete,       // the game's file at path moved among the backups
        Link,         // a start-menu link made at path (absolute)
        Uninstaller,  // the desktop's entry that removes the add-on, at path (a key or a file)
        Restoring,    // the uninstall is about to put the backup of entry `index` back
        Undone,       // the uninstall has undone entry `index`
        Rebased,      // another add-on's uninstall gave entry `index` another backup
    };
    Kind kind = Kind::Put;
    std::string path;
    int64_t size = -1;
    std::string digest;    // Put, Link: the file as the add-on left it; Delete: the old file;
                           // Restoring: the backup's
    std::string backup;    // Put, Delete, Rebased: the backup's name below backups\, "" for none
                           // (no file stood there), "=" (Put only) for the backup an earlier entry
                           // of the same path holds
    bool existed = false;  // Link: a file of that name stood there before
    int index = -1;        // Restoring, Undone, Rebased
};

struct RecordData {
    std::string title;
    std::string gameFolder;
    std::string script;
    std::vector<RecordEntry> entries;  // in the order they were written
};

class InstallRecord {
  public:
    static constexpr const char* kRootName = ".q3setup";
    static constexpr const char* kJournalName = "record.txt";
    static constexpr const char* kBackupsName = "backups";

    InstallRecord();
    ~InstallRecord();
    InstallRecord(const InstallRecord&) = delete;
    InstallRecord& operator=(const InstallRecord&) = delete;

    // The folder name of an add-on's record: its title in lower-case letters and digits, other
    // characters as '-' (never empty, never a path).
    static std::string FolderName(const std::string& title);
    // The record folder of the add-on titled title in gameFolder.
    static std::string FolderFor(const std::string& gameFolder, const std::string& title);
    // Reads the record in folder; nullopt when there is none or it is not one.
    static std::optional<RecordData> Read(const std::string& folder);
    // Appends entries to the record in folder and puts them on the disk; false on failure.
    static bool Append(const std::string& folder, const std::vector<RecordEntry>& entries);

    // Opens the record of an install into gameFolder: made anew with the title and the script's
    // name, or taken up as an earlier install of the same add-on left it. False when it cannot be
    // written (the failure noted).
    bool Begin(const std::string& gameFolder, const std::string& title, const std::string& script);
    bool Active() const { return !m_folder.empty(); }
    const std::string& Folder() const { return m_folder; }

    // Before the add-on's file of size and digest takes the place of relative in the game
    // folder: keeps the file that stands there as a backup (unless an earlier install of the
    // add-on already keeps one), and notes the new file. On the disk once Flush returns. With
    // nothingThere the caller knows that no file stands there (it made the folder just now).
    bool BeforePut(const std::string& relative, int64_t size, const std::string& digest,
                   bool nothingThere = false);
    // Deletes the game's file at relative by moving it among the backups, once its entry is on
    // the disk. False when it could not be moved (it stays where it is).
    bool DeleteToBackup(const std::string& relative);
    // Before and after a start-menu link is made at file.
    bool BeforeLink(const std::string& file);
    bool AfterLink(const std::string& file);
    void NoteUninstaller(const std::string& place);
    // A copy of the program (named after the script, with the program's extension) and of its
    // script in the record, to remove the add-on with; the copy's path, empty when it failed.
    std::string KeepProgram(const std::string& program, const std::string& script);
    // The name the desktop knows this record by: one per add-on and game folder.
    std::string Id() const;
    // Puts the entries noted since the last flush on the disk.
    bool Flush();
    // The bytes the backups of this record take.
    int64_t BackupBytes() const { return m_backupBytes; }

    // The path of a backup of the record in folder.
    static std::string BackupPathIn(const std::string& folder, const std::string& name);

  private:
    std::string BackupPath(const std::string& name) const;
    // Keeps what later steps ask of an entry: its path, when it puts a file; its backup's number.
    void Index(const RecordEntry& e);
    // Indexes the entry and queues it for the next flush.
    void Note(RecordEntry e);
    std::string NextBackupName();
    // A backup of the file at path named name: a hard link, else a copy on the disk.
    bool KeepBackup(const std::string& path, const std::string& name);

    std::string m_folder;
    std::string m_gameFolder;
    RecordData m_data;  // the record's title, game folder and script (its entries are on the
                        // disk, and indexed below)
    std::unordered_set<std::string> m_putPaths;  // paths with a Put entry, earlier installs' too
    int64_t m_nextBackup = 0;                    // above every backup's number in the record
    std::vector<RecordEntry> m_pending;
    bool m_backupMade = false;  // a backup's name not yet flushed to the disk
    int64_t m_backupBytes = 0;
};

// The SHA-256 of a file for the record, empty when it cannot be read.
std::string G_RecordDigest(const std::string& path);
