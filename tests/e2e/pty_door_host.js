// A door host that launches its door the way ENiGMA's abracadabra module does, under node-pty:
// it reads a door's config (name, dropFileType, cmd, args, cwd, env, io) as the recipe file has
// it, waits for one caller on a loopback TCP port, writes the drop file only when the config
// names a dropFileType (DOOR: DOOR.SYS, DOOR32: DOOR32.SYS) in a folder of its own for the node
// (DROP_ROOT/nodeN/), starts the door on a pty and bridges the caller to it: through the pty
// ("stdio"), or through a temporary loopback server the door connects back to ("socket"). The
// node, the drop file and the port reach the door only through the arguments' variables
// ({node}, {dropFile}, {dropFilePath}, {dropFileDir}, {srvPort}, ...), never its environment. The door's output is read as code page 437 and sent on
// in UTF-8, as that host does by default. When the caller goes the door gets SIGHUP; when the
// door ends the caller's connection is closed and the host exits with the door's exit code.
//
// usage: node pty_door_host.js CONFIG CALLER_PORT_FILE [NODE [DROP_ROOT [USER_NAME]]]
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');
const pty = require('node-pty');

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const portFile = process.argv[3];
const node = process.argv[4] || '1';
const dropRoot = process.argv[5] || path.join(path.dirname(process.argv[2]), 'drop');
const userName = process.argv[6] || 'John Caller';

// The drop file the config asks for, as DOS doors read it (CR LF); null when it names none.
function dropFileFor(type) {
  if (!type || type === 'none') return null;
  if (type === 'DOOR') {
    const lines = ['COM1:', '38400', '8', node, '38400', 'Y', 'Y', 'Y', 'Y', userName, 'Anytown',
      '555-0100', '555-0100', '', '50', '1', '01/01/27', '2700', '45', 'GR', '25', 'N', '1', '1',
      '12/31/99', '1', 'Y', '0', '0', '0', '0', '01/01/70', 'C:\\', 'C:\\', 'Sysop', userName,
      '00:00', 'Y', 'N', 'Y', 'Y', '0', '01/01/27', '00:00', '00:00', '32768', '0', '0', '0', '',
      '0', '0'];
    return { name: 'DOOR.SYS', text: lines.join('\r\n') + '\r\n' };
  }
  if (type === 'DOOR32') {
    const lines = ['2', '-1', '38400', 'ENiGMA 0.1', '1', userName, userName, '50', '45', '1', node];
    return { name: 'DOOR32.SYS', text: lines.join('\r\n') + '\r\n' };
  }
  console.error('pty_door_host: no such dropFileType: ' + type);
  process.exit(2);
}

// The drop file, written when the door starts, and the arguments' variables.
function launchVariables(srvPort) {
  const dropDir = path.join(dropRoot, 'node' + node) + '/';
  const drop = dropFileFor(config.dropFileType);
  if (drop) {
    fs.mkdirSync(dropDir, { recursive: true });
    fs.writeFileSync(dropDir + drop.name, drop.text);
  }
  return {
    node,
    dropFile: drop ? drop.name : '',
    dropFilePath: drop ? dropDir + drop.name : '',
    dropFileDir: drop ? dropDir : '',
    userName: userName.toLowerCase().replace(/[^a-z0-9]/g, ''),
    srvPort: srvPort || '',
    cwd: config.cwd || path.dirname(config.cmd),
    termHeight: '25',
    termWidth: '80',
  };
}

function fillArgs(srvPort) {
  const vars = launchVariables(srvPort);
  return (config.args || []).map((a) => a.replace(/\{(\w+)\}/g, (m, v) => (v in vars ? vars[v] : m)));
}

// Code page 437 as Unicode: 00h to 1Fh and 7Fh as control codes, the rest as their glyphs.
const high = [
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ',
  'áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐',
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀',
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0',
].join('');
function fromCp437(bytes) {
  let out = '';
  for (const b of bytes) out += b < 0x80 ? String.fromCharCode(b) : high[b - 0x80];
  return Buffer.from(out, 'utf8');
}

const caller = net.createServer({ allowHalfOpen: false });
caller.listen(0, '127.0.0.1', () => fs.writeFileSync(portFile, String(caller.address().port)));
caller.once('connection', (conn) => {
  caller.close();
  const spawn = (args, toDoor) => {
    const door = pty.spawn(config.cmd, args, {
      name: 'xterm',
      cols: 80,
      rows: 25,
      cwd: config.cwd || path.dirname(config.cmd),
      env: config.env || process.env, // a config's env is the door's whole environment
      encoding: null,
    });
    let ended = false;
    conn.on('data', (data) => toDoor(door, data));
    conn.on('close', () => {
      if (!ended) door.kill('SIGHUP');
    });
    door.onExit(({ exitCode }) => {
      ended = true;
      setTimeout(() => {
        conn.end();
        process.exit(exitCode);
      }, 100);
    });
    return door;
  };
  if (config.io === 'socket') {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const port = String(server.address().port);
      const args = fillArgs(port);
      let doorConn = null;
      const early = []; // what the caller typed before the door connected
      server.once('connection', (c) => {
        server.close();
        doorConn = c;
        c.on('data', (data) => conn.write(fromCp437(data)));
        for (const data of early) c.write(data);
      });
      const door = spawn(args, (_door, data) => (doorConn ? doorConn.write(data) : early.push(data)));
      door.onData(() => {}); // the pty carries nothing of the caller's here
    });
  } else {
    const door = spawn(fillArgs(null), (d, data) => d.write(data));
    door.onData((data) => conn.write(fromCp437(data)));
  }
});
