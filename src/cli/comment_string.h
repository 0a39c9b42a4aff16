#pragma once

#include <string>
#include <string_view>

// git's comment string: what begins the lines that its cleanup removes from
// a message written in the editor ("#" unless core.commentChar or, since git
// 2.45, its alias core.commentString says otherwise).

// The comment string that |config| gives, the output of
// `git config -z --get-regexp ^core\.comment(char|string)$` (entries
// "key\nvalue\0" in the order git read them; the last one wins). "auto"
// means git chose a character for this commit before the hook ran; it is
// found in |message_file|, the text git wrote for the hook (see
// AutoCommentString).
std::string CommentStringFrom(std::string_view config, std::string_view message_file);

// The character git picks with core.commentChar=auto, from the file it wrote
// for a commit that starts with no message of its own: the first of git's
// candidates "#;@!$%^&|:" was taken unless the message (at most trailers
// from -s or --trailer) uses it, and git's comment block under it begins
// with the one it took. So the first line that begins with a candidate
// shows the choice; with no such line (no comment block), "#".
std::string AutoCommentString(std::string_view message_file);

// Asks git once, in the current directory, for the comment string; "#" when
// git cannot tell (not found, failed, too slow).
std::string GitCommentString(std::string_view message_file);
