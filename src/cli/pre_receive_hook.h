#pragma once

// main runs it when the program was started as "pre-receive" or
// "tijiao-pre-receive", or from a folder named "pre-receive.d" (see
// RoleFromName).
//
// As git runs it on a server, with no arguments: standard input holds one
// "OLD NEW REF" line for each ref a push updates. The commits the push adds
// to the repository, those that no ref reached before it, are checked, each
// message as the commit-msg hook checks one: `git rev-list NEW... --not
// --all`, which lists no commit the repository had already (an old branch
// pushed under a new name, a merge of upstream's history). git runs the
// hook before it updates any ref, with the pushed objects in quarantine
// (2.11 and later) or already among the others (before): either way --all
// names the refs as they were before the push. Deletions, tags (refs/tags/)
// and notes (refs/notes/, whose commits git writes itself) are let through.
//
// With one argument "BASE..TIP" (git never gives pre-receive any), the
// same check over that range, for CI; TIP may be left out for HEAD.
//
// The report of refused commits (RefusedCommitsReport) goes to standard
// error, which git relays to the pusher as "remote:" lines. Returns the
// exit status: 0 when every commit is in the layout; 1 when one is not
// (git then refuses the whole push and changes nothing); 2 when the check
// could not be made: the usage is wrong, a line from git cannot be read,
// git fails, or in a range the base or the tip does not exist, or a shallow
// clone does not hold the whole range. Never 0 for a check not made.
int PreReceiveHookMain(int argc, char** argv);
