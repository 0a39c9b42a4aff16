// xterm.js (the terminal core of VS Code's integrated terminal) without a
// screen, for the tests: the Python side owns the pty and talks to this over
// stdin and stdout, one JSON object a line.
//   in:  {"op": "output", "data": base64}   bytes the program wrote
//        {"op": "paste", "text": ...}       a paste, as the terminal makes it
//        {"op": "resize", "cols": n, "rows": n}
//        {"op": "screen"}                   asks for the screen
//   out: {"op": "input", "data": base64}    bytes the terminal sends the program
//                                           (its answers to queries, a paste)
//        {"op": "screen", "rows": [...], "cursor": [x, y]}
// Node's module path is given in NODE_PATH.
'use strict';
const readline = require('readline');
const { Terminal } = require('@xterm/headless');
const { Unicode11Addon } = require('@xterm/addon-unicode11');

const cols = parseInt(process.argv[2] || '80', 10);
const rows = parseInt(process.argv[3] || '24', 10);
const term = new Terminal({ cols, rows, allowProposedApi: true, scrollback: 0 });
// As VS Code does (terminal.integrated.unicodeVersion "11").
term.loadAddon(new Unicode11Addon());
term.unicode.activeVersion = '11';

function send(message) { process.stdout.write(JSON.stringify(message) + '\n'); }

term.onData((data) => send({ op: 'input', data: Buffer.from(data, 'utf8').toString('base64') }));
term.onBinary((data) => send({ op: 'input', data: Buffer.from(data, 'latin1').toString('base64') }));

function screen() {
  const buffer = term.buffer.active;
  const lines = [];
  for (let y = 0; y < term.rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    lines.push(line ? line.translateToString(true) : '');
  }
  send({ op: 'screen', rows: lines, cursor: [buffer.cursorX, buffer.cursorY],
         bracketed: term.modes.bracketedPasteMode });
}

// What xterm.js's paste sends (the headless terminal has no clipboard):
// line breaks as CR, between the bracketed-paste marks while the program
// asked for them.
function paste(text) {
  text = text.replace(/\r?\n/g, '\r');
  if (term.modes.bracketedPasteMode) text = '\x1b[200~' + text + '\x1b[201~';
  send({ op: 'input', data: Buffer.from(text, 'utf8').toString('base64') });
}

const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  const message = JSON.parse(line);
  switch (message.op) {
    case 'output': term.write(Buffer.from(message.data, 'base64')); break;
    case 'paste': paste(message.text); break;
    case 'resize': term.resize(message.cols, message.rows); break;
    // After everything written before has been taken in.
    case 'screen': term.write('', screen); break;
  }
});
input.on('close', () => process.exit(0));
