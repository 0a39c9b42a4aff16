#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a key pressed at the terminal asks the line editor to do.
enum class KeyKind {
  kText,         // insert Key::text
  kEnter,        // ^M, keypad Enter
  kLineFeed,     // ^J (not the LF of a CR LF): a line break where answers take them, else Enter
  kLeft,         // ^B, Left
  kRight,        // ^F, Right
  kWordLeft,     // Alt-B, Ctrl-Left, Alt-Left
  kWordRight,    // Alt-F, Ctrl-Right, Alt-Right
  kHome,         // ^A, Home
  kEnd,          // ^E, End
  kBackspace,    // DEL, ^H
  kDelete,       // Delete
  kCtrlD,        // ^D: delete the character under the cursor, or end on an empty line
  kKillToEnd,    // ^K
  kKillToStart,  // ^U
  kKillWhiteSpaceWord,  // ^W
  kKillWordBefore,      // Alt-Backspace
  kKillWordAfter,       // Alt-D
  kYank,                // ^Y
  kRedraw,              // ^L
  kUp,                  // ^P, Up
  kDown,                // ^N, Down
  kTab,                 // ^I
  kPaste,               // a bracketed paste: insert Key::text, line breaks and all
  kLineBreak,           // Alt-Enter (ESC ^M, U+008D), Shift-Enter: a line break within the answer
  // A Ctrl key in a terminal's extended form (the kitty keyboard protocol's
  // CSI u, xterm's modifyOtherKeys): Key::text holds the one control byte
  // the key sends otherwise, for the editor to take as the terminal driver
  // would have (Ctrl-C a signal), or as that byte's key (ControlKey).
  kControl,
};

struct Key {
  KeyKind kind;
  std::string text;  // the bytes of a kText, kPaste or kControl key; empty for all others
};

// The key a control byte (below 0x20, or DEL) stands for, as the decoder
// reads it between keys; kControl for one the editor has no use for (ESC,
// ^G, ^X ...). A ^J is kLineFeed here, whatever came before it.
KeyKind ControlKey(unsigned char byte);

// Turns the bytes a terminal sends for the keys pressed into keys. Escape
// sequences are understood in the forms that xterm, VTE, tmux and screen,
// kitty, Alacritty, the Linux console and rxvt send; every other sequence is
// skipped whole. Text is every printable ASCII byte and every byte from 0x80
// up, valid UTF-8 or not: no byte of text is ever dropped, but for the C1
// controls U+0080 to U+009F, which no one types as text: those come from a
// terminal whose Alt sets the eighth bit (xterm's default eightBitInput,
// in UTF-8), so U+0080 + c is Alt with the control c (U+008D Alt-Enter).
//
// The extended forms of keys that terminals send once asked to (the kitty
// keyboard protocol's CSI code;modifiers u, xterm's modifyOtherKeys
// CSI 27;modifiers;code ~) are read too: Shift-Enter and Alt-Enter as
// kLineBreak, Alt with a letter as ESC and the letter would be, Ctrl with
// one as kControl.
//
// What a terminal in bracketed-paste mode sends between ESC [ 200 ~ and
// ESC [ 201 ~ is one kPaste key holding every byte in between, controls and
// line breaks included: a pasted paragraph is text, not keys.
class KeyDecoder {
 public:
  // Decodes |bytes|, appending the keys they complete to |keys|. Consecutive
  // text bytes become one kText key. Bytes of an unfinished escape sequence,
  // or of a UTF-8 character cut short at the end, are kept for the next call.
  void Feed(std::string_view bytes, std::vector<Key>* keys);

  // Whether such bytes are waiting for more.
  bool pending() const {
    return state_ == State::kPaste ? paste_.size() > PasteKeptBack()
                                   : state_ != State::kText || !text_.empty();
  }

  // No more bytes came in time: a lone ESC or an unfinished sequence is
  // dropped, and a UTF-8 character cut short becomes text as it is. A ^J
  // after this is a key of its own even if the last key was a ^M. In a
  // paste that has not ended, what came of it so far is handed out as a
  // kPaste key (all but a start of the end marker, a CR or a character cut
  // short, which the next bytes decide), and the paste goes on.
  void Flush(std::vector<Key>* keys);

 private:
  enum class State {
    kText,             // between keys
    kEscape,           // after ESC
    kCsi,              // after ESC [
    kSs3,              // after ESC O
    kConsoleFunction,  // after ESC [ [: the Linux console's F1-F5
    kPaste,            // after ESC [ 200 ~, until ESC [ 201 ~
  };

  void Decode(unsigned char byte, std::vector<Key>* keys);
  void DecodeControl(unsigned char byte, std::vector<Key>* keys);
  void DecodeAfterEscape(unsigned char byte, std::vector<Key>* keys);
  void DecodeSequence(unsigned char byte, std::vector<Key>* keys);
  void FinishCsi(unsigned char final_byte, std::vector<Key>* keys);
  void FinishSs3(unsigned char final_byte, std::vector<Key>* keys);
  // A key in an extended form: its code point and xterm's modifier number
  // (1 + Shift 1, Alt 2, Ctrl 4 ...).
  void ExtendedKey(int code, int modifier, std::vector<Key>* keys);
  // Moves the text collected so far into a kText key, keeping back the
  // start of a character cut short at its end if |keep_cut_short|.
  void EmitText(bool keep_cut_short, std::vector<Key>* keys);
  // Takes |bytes| into the paste; returns how many of them belonged to it
  // (up to and including the end marker, if it came).
  size_t TakePasted(std::string_view bytes, std::vector<Key>* keys);
  // How many bytes at the end of the paste so far wait for the next bytes.
  size_t PasteKeptBack() const;

  State state_ = State::kText;
  bool meta_ = false;      // ESC ESC: the sequence that follows was sent with Alt
  bool after_cr_ = false;  // the last byte was a ^M: a ^J now ends the same line
  std::string text_;       // text bytes not yet handed out as a key
  std::string sequence_;   // parameter and intermediate bytes of the sequence read so far
  bool overlong_ = false;  // the sequence grew longer than any key's: it will be skipped
  std::string paste_;      // the bytes of a paste not yet handed out
};
