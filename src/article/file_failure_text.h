// The copy on standard error of an article-file failure that stands on
// row 22: the screen's text, then the file and what its status means, in
// artfile's words ("Error opening D36 file. Status = 30: DATA/D36_AART.XTR:
// not a record file of this store"). When the folder the program runs in
// holds no DATA folder, a second line says where it looked and where it
// must run.
#pragma once

#include <string>

#include "record_manager/store_status.h"

namespace arpk {

// `shared_store`: the file lives in the shared store (the record manager
// is the multi-user one), known there by its DOS name; else on the host
// under `current_dir`.
std::string FileFailureText(const std::string& screen_text, StoreStatus status, bool shared_store,
                            const std::string& current_dir);

}  // namespace arpk
