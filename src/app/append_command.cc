#include "app/append_command.h"

#include <future>
#include <system_error>

#include "merge/append_merge.h"

namespace splicewell {
namespace {

std::u16string pathFromBuffer(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  return std::u16string(text.substr(0, kMaxPathUnits));
}

struct OpenStatuses {
  OpenStatus first = kOpenFailed;
  OpenStatus second = kOpenFailed;
};

// Opens both documents. Reading the two indexes is a good part of an append
// of many small chunks, and the documents share nothing but the file layer:
// where that layer may be used from two threads, File 2 is read on a second
// thread while File 1 is read on this one. Otherwise, or when no thread can
// be had, one after the other, File 2 only once File 1 has opened. Either
// way File 1's status is the one reported when both fail.
OpenStatuses openBoth(FileSystem& fileSystem, ChunkyFile& document1, const std::u16string& path1,
                      ChunkyFile& document2, const std::u16string& path2) {
  OpenStatuses statuses;
  std::future<OpenStatus> second;
  uint32_t claimed = 0;
  if (fileSystem.allowsConcurrentUse()) {
    // File 2's chunks will join document 1's store: room for them is made
    // as document 1 is read, from what File 2's index claims.
    claimed = claimedChunkCount(fileSystem, path2);
    document1.expectAdditions(claimed);
    try {
      second = std::async(std::launch::async, [&] { return document2.open(path2); });
    } catch (const std::system_error&) {
      // No thread to be had: read the files in turn.
    }
  }
  statuses.first = document1.open(path1);
  if (second.valid()) {
    // While File 2 is still being read, document 1's index is built for
    // the chunks to come, as the merge would first do.
    if (statuses.first == kOpened) {
      document1.reserveChunks(size_t{document1.chunkCount()} + claimed);
    }
    statuses.second = second.get();
  } else if (statuses.first == kOpened) {
    statuses.second = document2.open(path2);
  }
  return statuses;
}

}  // namespace

int showError(MessageBox& box, WindowHandle owner, MessageCode code, const std::u16string& suffix) {
  return box.show(owner, messageText(code) + suffix, kErrorCaption, kBoxError);
}

AppendOutcome runAppend(const AppendEnvironment& env, WindowHandle dialog,
                        std::u16string_view path1, std::u16string_view path2) {
  return runAppendTo(env, dialog, path1, path2, path1);
}

AppendOutcome runAppendTo(const AppendEnvironment& env, WindowHandle dialog,
                          std::u16string_view path1, std::u16string_view path2,
                          std::u16string_view output) {
  const std::u16string first = pathFromBuffer(path1);
  const std::u16string second = pathFromBuffer(path2);
  const std::u16string target = pathFromBuffer(output);

  // Declared in this order, the documents are destroyed in the other:
  // document 2 first. Destroying an open document closes it unsaved.
  ChunkyFile document1(env.fileSystem);
  ChunkyFile document2(env.fileSystem);

  const OpenStatuses opened = openBoth(env.fileSystem, document1, first, document2, second);
  for (OpenStatus status : {opened.first, opened.second}) {
    if (status != kOpened) {
      showError(env.messageBox, nullptr, messageForStatus(status));
      return AppendOutcome::kOpenFailed;
    }
  }
  appendDocument(document1, document2);
  // The copies' data is read from File 2's file while saving, which is all
  // they need of document 2 now: the file stays open until document 1 has
  // been saved, and the rest of document 2 is freed meanwhile, on another
  // thread where one can be had.
  const FileStream* const file2 = document2.file();
  std::unique_ptr<FileStream> keptFile2;
  std::future<std::unique_ptr<FileStream>> releasing;
  try {
    releasing = std::async(std::launch::async, [&] { return document2.closeKeepingFile(); });
  } catch (const std::system_error&) {
    keptFile2 = document2.closeKeepingFile();
  }
  const SaveStatus saved = document1.saveToPath(target, env.progress);
  if (releasing.valid()) keptFile2 = releasing.get();
  if (saved == kNotSaved && file2 != nullptr && document1.unreadableInLastSave() == file2) {
    showError(env.messageBox, nullptr, kMessageCorrupted);
    return AppendOutcome::kSourceUnreadable;
  }
  // Where the result was kept when it could not be copied over File 1.
  const std::u16string kept = env.fileSystem.absolutePath(document1.path());
  document1.closeIfOpen();
  if (keptFile2) keptFile2->close();

  switch (saved) {
    case kSaved:
      env.messageBox.show(dialog, kDoneText, kDoneCaption, kBoxOk);
      return AppendOutcome::kDone;
    case kSavedToTemporaryOnly:
      showError(env.messageBox, nullptr, kMessageCouldNotReplace, kept + u".");
      return AppendOutcome::kKeptInTemporary;
    case kNotSaved:
      break;
  }
  showError(env.messageBox, nullptr, kMessageCouldNotSave);
  return AppendOutcome::kSaveFailed;
}

}  // namespace splicewell
