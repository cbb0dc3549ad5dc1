#include "app/append_command.h"

#include "merge/append_merge.h"

namespace splicewell {
namespace {

std::u16string pathFromBuffer(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  return std::u16string(text.substr(0, kMaxPathUnits));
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

  if (OpenStatus status = document1.open(first); status != kOpened) {
    showError(env.messageBox, nullptr, messageForStatus(status));
    return AppendOutcome::kOpenFailed;
  }
  if (OpenStatus status = document2.open(second); status != kOpened) {
    showError(env.messageBox, nullptr, messageForStatus(status));
    return AppendOutcome::kOpenFailed;
  }
  // The copies' data is read from File 2 while saving, so document 2 stays
  // open until document 1 has been saved.
  appendDocument(document1, document2);
  const SaveStatus saved = document1.saveToPath(target, env.progress);
  if (saved == kNotSaved && document2.file() != nullptr &&
      document1.unreadableInLastSave() == document2.file()) {
    showError(env.messageBox, nullptr, kMessageCorrupted);
    return AppendOutcome::kSourceUnreadable;
  }
  // Where the result was kept when it could not be copied over File 1.
  const std::u16string kept = env.fileSystem.absolutePath(document1.path());
  document1.closeIfOpen();
  document2.closeIfOpen();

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
