// A door host that launches its door the way ENiGMA's abracadabra module does, under node-pty:
// it reads a door's config (cmd, args, cwd, env, io), waits for one caller on a loopback TCP
// port, starts the door on a pty and bridges the caller to it: through the pty ("stdio"), or
// through a temporary loopback server the door connects back to ("socket", its port filled in
// for {srvPort} in the arguments only). The door's output is read as code page 437 and sent on
// in UTF-8, as that host does by default. When the caller goes the door gets SIGHUP; when the
// door ends the caller's connection is closed and the host exits with the door's exit code.
//
// usage: node pty_door_host.js CONFIG CALLER_PORT_FILE
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');
const pty = require('node-pty');

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const portFile = process.argv[3];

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
      const args = (config.args || []).map((a) => a.split('{srvPort}').join(port));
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
    const door = spawn(config.args || [], (d, data) => d.write(data));
    door.onData((data) => conn.write(fromCp437(data)));
  }
});
