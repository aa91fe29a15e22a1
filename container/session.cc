/*
 * Takes one container through opening, key check, and extraction or testing, with the shared
 * context carrying the open block and the keyed cipher from step to step. The calls must come in
 * that order, since extraction and testing work with the cipher that an accepted key left behind.
 * Both end the session as they return, so another pass needs a new open and unlock.
 */
#include "container/session.h"

#include <cstring>

#include "cipher/blowfish.h"
#include "container/wipe_bytes.h"

namespace kovessa {

namespace {

// Ends the session when it goes out of scope, however the scope is left.
class SessionEnder {
 public:
  explicit SessionEnder(ContainerSession& session) : session_(session) {}
  ~SessionEnder() { EndSession(session_); }
  SessionEnder(const SessionEnder&) = delete;
  SessionEnder& operator=(const SessionEnder&) = delete;

 private:
  ContainerSession& session_;
};

}  // namespace

ContainerSession::~ContainerSession() { EndSession(*this); }

void WipeContainerKey(ContainerContext& context) {
  WipeBytes(context.checkBlock, sizeof context.checkBlock);
  WipeBytes(context.cipherKey, sizeof context.cipherKey);
  BlowfishWipe(context.cipher);
}

int OpenSession(ContainerSession& session, BlockSource& blocks) {
  EndSession(session);
  return OpenBlock(session.context, blocks, "BLOCK0", BLOCK_TYPE);
}

KeyVerdict UnlockSession(ContainerSession& session, const char* typedKey) {
  // Stops at 16 characters, so of a 20-character key the first 16 are copied and the terminator
  // lands at index 16.
  std::size_t length = 0;
  while (length < PADDED_KEY_LENGTH && typedKey[length] != '\0') ++length;
  std::memcpy(session.paddedKey, typedKey, length);
  session.paddedKey[length] = '\0';
  PadKey(session.paddedKey);
  const KeyVerdict verdict = CheckKey(reinterpret_cast<const std::uint8_t*>(session.paddedKey), session.context);
  WipeBytes(session.paddedKey, sizeof session.paddedKey);
  // The cipher holds the schedule now; the packed key was only there to make it.
  WipeBytes(session.context.cipherKey, sizeof session.context.cipherKey);
  // Wipes the check block and the cipher tables but does not close the block, which lets the
  // caller try another key.
  if (verdict != KeyVerdict::Accepted) WipeContainerKey(session.context);
  return verdict;
}

int ExtractSession(ContainerSession& session, BlockSource& blocks, FileSystem& files, ExtractionUser& user,
                   const char* directory, ExtractionSummary* summary, const ExtractionOptions& options) {
  // Destroyed after the return value has been computed, so the block and the key last for the
  // whole call below.
  const SessionEnder ender(session);
  return ExtractAll(session.context, blocks, files, user, directory, summary, options);
}

VerifyStatus TestSession(ContainerSession& session, BlockSource& blocks, std::vector<CheckedFile>& files,
                         const VerifyProgress& progress, DataSourceMaker* maker, FileJobsMaker* jobs) {
  const SessionEnder ender(session);
  return VerifyAll(session.context, blocks, files, progress, maker, jobs);
}

void EndSession(ContainerSession& session) {
  CloseBlock(session.context);
  WipeBytes(session.paddedKey, sizeof session.paddedKey);
  WipeContainerKey(session.context);
}

}  // namespace kovessa
