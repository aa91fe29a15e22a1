// One front end's use of one container: opened from a block source, unlocked with a key,
// extracted or tested, and ended.
//
// The session owns the container context. Every copy of the key it holds (the padded key, the
// deciphered check block, the packed cipher key and the cipher's tables) is overwritten, in a
// way the compiler cannot leave out, as soon as it is needed no longer and at the latest when
// the session ends: after a refused key, after the extraction or the test, at EndSession, and
// in the destructor, so that an error or an exception leaves no key behind either.
#pragma once

#include <vector>

#include "container/container_context.h"
#include "container/extract_all.h"
#include "container/key_check.h"
#include "container/verify_all.h"
#include "seams/block_source.h"
#include "seams/file_system.h"
#include "seams/user_seam.h"

namespace kovessa {

struct ContainerSession {
  ContainerContext context;
  // The typed key padded to 16 bytes, held only while it is checked.
  char paddedKey[KEY_BUFFER_SIZE] = {};

  ContainerSession() = default;
  ~ContainerSession();
  ContainerSession(const ContainerSession&) = delete;
  ContainerSession& operator=(const ContainerSession&) = delete;
};

// Opens "BLOCK0" of `blocks` in the session (a session still open is ended first). Returns 1,
// or 0 with no block open.
int OpenSession(ContainerSession& session, BlockSource& blocks);

// Pads `typedKey` (a zero-terminated text; only its first 16 bytes count) and checks it against
// the open container. On Accepted the cipher is keyed and the check block holds the padded key
// (the integrity record is keyed from it); the padded key and the packed cipher key are wiped.
// On any other verdict every copy of this attempt's key is wiped; the block stays open for
// another attempt. The caller wipes its own `typedKey`.
KeyVerdict UnlockSession(ContainerSession& session, const char* typedKey);

// ExtractAll over the unlocked session, reading the stream from `blocks` (the source the
// session was opened from, or one that forwards to it). Afterwards, on every road, the session
// has ended: the block is given back and the key wiped. Returns ExtractAll's result.
int ExtractSession(ContainerSession& session, BlockSource& blocks, FileSystem& files, ExtractionUser& user,
                   const char* directory, ExtractionSummary* summary = nullptr,
                   const ExtractionOptions& options = ExtractionOptions{});

// VerifyAll over the unlocked session, then, on every road, the session ends as above.
VerifyStatus TestSession(ContainerSession& session, BlockSource& blocks, std::vector<CheckedFile>& files,
                         const VerifyProgress& progress = {}, DataSourceMaker* maker = nullptr,
                         FileJobsMaker* jobs = nullptr);

// Gives the block back and wipes the key. Does nothing more when the session has ended already.
void EndSession(ContainerSession& session);

// Overwrites with zeros what the key check left in `context`: the check block, the packed
// cipher key and the cipher's tables. The context can be keyed again afterwards.
void WipeContainerKey(ContainerContext& context);

}  // namespace kovessa
