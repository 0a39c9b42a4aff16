#pragma once

#include <optional>
#include <string>
#include <string_view>

// How git will clean a commit message up once its commit-msg hook has
// passed it, as far as the hook's verdict can depend on it.
struct CleanupRules {
  // Lines that begin with |comment| are dropped (commit.cleanup=strip, the
  // default when an editor ran).
  bool strip_comments = false;
  // git's core.commentChar / core.commentString: a line of it, a space and
  // "------------------------ >8 ------------------------" is the scissors
  // line, and with strip_comments lines beginning with it are comments.
  std::string comment = "#";
};

// The rules git follows when its configuration sets nothing: comments are
// stripped exactly when an editor ran.
CleanupRules DefaultCleanupRules(bool editor_ran);

// Whether |file_text| holds what git writes into the message file exactly
// when its editor is going to run (and so its cleanup will strip comments by
// default), in the comment string |comment|: the scissors line (`-v`,
// commit.cleanup=scissors), or the comment block whose first lines say, in
// the person's language, that lines beginning with the comment string (quoted
// there) are ignored or kept. git writes no block with commit.status=false
// or --no-status.
bool HoldsEditorsCommentBlock(std::string_view file_text, std::string_view comment);

// Whether git will treat |file_text| as having come from its editor: it holds
// git's comment block (see HoldsEditorsCommentBlock), or, where git wrote
// none, |editor_named|, whether GIT_EDITOR names an editor (git sets it to ":"
// when none runs). GIT_EDITOR alone cannot tell: a person's own GIT_EDITOR=:
// is run as an editor, and git strips comments after it.
bool EditorRan(std::string_view file_text, std::string_view comment, bool editor_named);

// The message git will commit from |file_text|, in git's own form: a UTF-8
// byte order mark at the start and CR before LF are not part of the text;
// the scissors line and everything after it are dropped; so are comment
// lines when |rules| strip them; white space at the end of each line
// (space, tab, CR, as git counts it) is dropped, blank lines at the start
// and the end go and a run of blank lines inside becomes one; every kept
// line ends in a line feed. Nothing is left of a message that is all blank.
std::string CleanedMessage(std::string_view file_text, const CleanupRules& rules);

// Whether some configuration of git could make the verdict on |file_text|
// differ from its verdict under DefaultCleanupRules, so that it is worth
// running git to read the configuration.
//
// The verdict looks only at the first kept line (the header) and the line
// after it. Configuration changes which lines are kept only through the
// comment string: a line that begins with it is a comment (stripped under
// commit.cleanup=strip, which also applies without an editor) or, followed
// by the cut text, the scissors line. Blank lines are never either, as a
// comment string is not empty. So when neither the first non-blank line nor
// the line after it could begin with a comment string, the header and the
// line after it are the same under every configuration, and so is the
// verdict. Comment strings that begin with an ASCII letter, a digit, a space
// or a tab are not considered: they would make git drop ordinary lines of
// text, git's "auto" never picks one, and counting them would mean reading
// the configuration for every message, since every header begins with a
// letter. This is the one configuration the check can misjudge without
// reading it; once it is read (on the way to a rejection) it is honoured.
bool VerdictNeedsGitConfig(std::string_view file_text);

// The rules from what `git config -z --get-regexp` printed for
// commit.cleanup, core.commentChar and core.commentString (records of
// "key\nvalue\0", in the order git read them: the last one of a key wins, and
// core.commentChar and core.commentString are one setting). No output (git
// failed, or nothing is set) gives the defaults.
//
// commit.cleanup: "strip" strips comments whether or not an editor ran;
// "default" or none strips exactly when one ran (EditorRan, with
// |editor_named| and the comment string found); "whitespace", "verbatim"
// and "scissors" never strip (and "verbatim" is read as "whitespace": a
// header that is only valid once white space is trimmed is a header git
// would have trimmed in every other mode).
//
// A comment string of "auto" (any case) means git picked, from
// "#;@!$%^&|:", the first character that began no line of the message it
// started from. The hook sees the file after the editor, so it is recovered
// from |file_text|: the character of a scissors line if there is one; else,
// when an editor ran (|editor_named|, or the file holds git's comment block in
// that character), the character that begins the last non-blank line, since
// git's comment block ends the file; else git's own choice made on the file as
// it is.
CleanupRules CleanupRulesFromGitConfig(std::optional<std::string_view> config_output,
                                       bool editor_named, std::string_view file_text);
