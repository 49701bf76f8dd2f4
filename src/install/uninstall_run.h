// The removal of an installed add-on, from its record (files/install_record.h).
//
// The entries are undone last first: the uninstaller's entry taken away, the links deleted, each
// file the add-on put in place deleted or replaced by its backup, each file it deleted put back.
// Every step is a rename or a deletion, so each file is the add-on's whole or the old one whole at
// every moment; each is decided by what the disk holds, and written to the record as done, so a
// second run completes one that was cut off. A file that changed since the install (its digest is
// no longer the recorded one) is the user's: it stays, and so does its backup, in the record.
// When another add-on's install later replaced a file of this one, the other record's backup of it
// (this add-on's version) takes the place of this record's backup, so that removing the other one
// later puts back the game's file: both orders of removal end where the game began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/progress_line.h"
#include "ui/wizard_view.h"

struct UninstallResult {
    ui::OutcomeKind kind = ui::OutcomeKind::Removed;
    int removed = 0;                         // files and links of the add-on deleted
    int restored = 0;                        // files of the game put back
    std::vector<ui::FailureReason> reasons;  // files kept because they changed; failures
};

// Undoes the install recorded in recordFolder, driving both lines; the record folder goes when
// nothing is left in it for the user.
UninstallResult G_UninstallFromRecord(const std::string& recordFolder, ProgressLine* item,
                                      ProgressLine* overall);

// A record folder is deleted under this name (beside it, "~<name>.removed"), after one rename.
std::string G_RemovedRecordFolder(const std::string& recordFolder);
// Deletes what a removal cut off while it deleted recordFolder left of it, and the records'
// folder when it is empty; true when something of it was left.
bool G_FinishRecordRemoval(const std::string& recordFolder);
