// Checking, copying and removing the script's files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/progress_line.h"

class InstallRecord;

// True when name (in the current directory, or else in the install folder) has exactly the size.
bool G_CheckRequiredFile(const std::string& name, int64_t expectedSize, std::string installFolder);
// Copies name from the current directory into the install folder, driving both lines.
bool G_CopyFile(const std::string& installFolder, const std::string& name, ProgressLine* item,
                ProgressLine* overall);

// Copies of many files that reach the disk together. Each copy goes into a temporary file beside
// its destination ("~name.tmp") and is closed without waiting for the disk; Commit puts every
// pending copy on the disk at once, renames each over its destination and then flushes each
// folder once. A destination is thus replaced only by data that is on the disk, as with a single
// copy, but an add-on of many small files waits on the disk once per batch instead of twice per
// file. Copies that were not committed are deleted when the batch ends; leaving the program in
// the middle removes them as well.
//
// A batch of staged copies (Staged::Move), whose files the run removes from the current
// directory at its end anyway, moves each file that lies on the game folder's file system into
// place instead of copying it: Commit puts the staged files on the disk with the copies, then
// renames each over its destination, which does the copy's work and the removal's at once. A
// file on another file system or on read-only media, or one with a second name, is copied, in the
// kernel where the host can. G_RemoveFile under "." takes a moved file as removed.
class CopyBatch {
  public:
    enum class Staged {
        Copy,  // the files in the current directory stay as they are
        Move,  // they are removed after the batch: move them where a rename can
    };

    // Pending copies beyond either bound make the batch full. A pending move holds no temporary
    // file and no unwritten data: moves fill a batch only at kMostMoves (what a pending move holds
    // in memory bounds it).
    static constexpr size_t kMostFiles = 256;
    static constexpr int64_t kMostBytes = int64_t{64} << 20;
    static constexpr size_t kMostMoves = 1024;

    // With a record, each destination's old file is kept as a backup and the new one noted
    // before it takes the place (files/install_record.h).
    CopyBatch(std::string installFolder, ProgressLine* item, ProgressLine* overall,
              InstallRecord* record = nullptr, Staged staged = Staged::Copy);
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Copies name from the current directory into its temporary file (or marks it to be moved),
    // driving both lines; false when that fails (reported), which leaves no temporary file of it
    // and the pending ones as they are. verifiedDigest, when the caller has checked the file
    // against it, is the SHA-256 the record notes, so that a moved file is not read for it.
    bool Copy(const std::string& name, const std::string& verifiedDigest = std::string());
    // The files a script lists: names[i], of sizes[i] bytes, pinned by digests[i] (verified) or
    // by nothing (empty).
    struct Listed {
        const std::vector<std::string>& names;
        const std::vector<int64_t>& sizes;
        const std::vector<std::string>& digests;
    };
    // Moves whole folders of staged files into place ahead of their copies, one rename a folder,
    // where the batch moves staged files: a folder of the current directory whose entries are
    // all listed files, each of one name and on the install folder's file system, where the
    // install folder has no folder of that name yet, and whose files without a pin are read for
    // the record's digest in no more than kMostBytes (that read shows no progress). The record
    // notes every file first, and the files' data reaches the disk before the rename (the new
    // name reaches it with the next Commit, as a batch's renames do). Copy then
    // finds each of those names in place and shows it as it shows a move. True for each name so
    // moved; a folder that cannot move leaves its files to Copy.
    std::vector<bool> MoveWholeFolders(const Listed& listed);
    // True when the pending copies should be committed before the next one.
    bool Full() const;
    // True when destination lies in a folder that this batch made and the batch has put nothing
    // of that name there (in any case of its letters): nothing is there to look at or replace.
    bool NothingAt(const std::string& destination) const;
    // Puts every pending copy in place, and flushes the folders that whole folders moved into;
    // false when a flush or a rename failed (reported): the copies not yet in place are deleted,
    // the destinations they were to replace are untouched.
    bool Commit();

  private:
    struct Pending {
        std::string name;   // as the script lists it, below the install folder and the current one
        bool move = false;  // the staged file itself takes the place, not a copy
        std::string temporary;
        std::string destination;
        int64_t size = 0;
        std::string digest;            // its SHA-256, read as it was copied (with a record only)
        bool replacesNothing = false;  // NothingAt(destination) when it was copied
    };
    void DeletePending();
    // Puts a pending move in place: renamed, or copied when the host refuses the rename. Throws.
    void Place(const Pending& p);
    // True when the staged file name can be moved into toFolder by a rename.
    bool CanMove(const std::string& name, const std::string& toFolder);
    // Moves folder (a path below the current directory) whole when it holds exactly the listed
    // files of the indices files; true when it moved.
    bool MoveWholeFolder(const std::string& folder, const Listed& listed,
                         const std::vector<size_t>& files);
    // Keeps each pending destination's old file and notes the new one, on the disk.
    bool RecordPending();

    // Notes that destination is put by this batch; true when NothingAt(destination) held.
    bool TakeNothingAt(const std::string& destination);

    std::string m_folder;
    std::string m_madeFolder;  // the folder the last copy made sure of
    // The folders this batch made (their paths with '/' for either separator), and the hashes of
    // the destinations it has put in them (in lower case): what it never put there is not there.
    std::set<std::string> m_newFolders;
    std::unordered_set<size_t> m_putInNew;
    // What the folders that files were moved out of ('<' and the path) and into ('>') are, as
    // File::MovableFolder told it: asked once a folder.
    std::map<std::string, std::optional<uint64_t>> m_moveFolders;
    // The folders that whole folders were moved into since the last Commit, to be flushed by it.
    std::vector<std::string> m_movedInto;
    ProgressLine* m_item;
    ProgressLine* m_overall;
    std::vector<Pending> m_pending;
    // The pending temporary files' names in lower case, to find a file listed twice.
    std::unordered_set<std::string> m_pendingKeys;
    int64_t m_pendingBytes = 0;
    size_t m_pendingCopies = 0;
    InstallRecord* m_record;
    bool m_moves;  // staged files may be moved
};
// Deletes folder\name; true when it was deleted. With a record (folder is its game folder), the
// file is moved among the record's backups instead. Under "." a staged file that a CopyBatch
// moved into place counts as deleted: the move removed it.
bool G_RemoveFile(const std::string& folder, const std::string& name, ProgressLine* item,
                  InstallRecord* record = nullptr);
