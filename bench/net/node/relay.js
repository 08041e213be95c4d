// The peer of the fan-out benchmark: the room subset of docs/PROTOCOL.md
// (hello, ping, join_or_create, rpc to all/others/master, leave on close)
// relayed by the `ws` package, written as a Node relay usually is.
// Usage: node relay.js PORT   (listens on 127.0.0.1; prints "listening PORT")
'use strict';
const { WebSocketServer } = require('ws');

const port = Number(process.argv[2] || 0);
const wss = new WebSocketServer({ host: '127.0.0.1', port, path: '/room', maxPayload: 16 * 1024 });
const rooms = new Map(); // key -> { name, players: [{ ws, actor, nick, user }], master, nextActor }
let nextUser = 1;

function send(ws, obj) { ws.send(JSON.stringify(obj)); }

wss.on('connection', (ws) => {
  const me = { ws, actor: 0, nick: '', user: '', key: '', room: null };
  ws.on('message', (data, isBinary) => {
    let m;
    try { m = JSON.parse(data.toString()); } catch (e) { return send(ws, { op: 'error', code: 'MalformedFrame' }); }
    if (!m || typeof m.op !== 'string') return send(ws, { op: 'error', code: 'MalformedFrame' });
    switch (m.op) {
      case 'ping': return send(ws, { op: 'pong' });
      case 'hello':
        me.user = String(nextUser++); me.nick = m.nick || ''; me.key = m.app + '\n' + m.version;
        return send(ws, { op: 'welcome', user: me.user });
      case 'join_or_create': {
        const key = me.key + '\n' + m.room;
        let room = rooms.get(key);
        const created = !room;
        if (!room) { room = { name: m.room, players: [], master: 0, nextActor: 1, max: (m.options && m.options.max) || 16 }; rooms.set(key, room); }
        if (room.players.length >= room.max) return send(ws, { op: 'join_failed', code: 'GameFull', create: false });
        me.actor = room.nextActor++; me.room = room; me.roomKey = key;
        if (room.players.length === 0) room.master = me.actor;
        room.players.push(me);
        send(ws, { op: 'joined', room: { name: room.name, open: true, visible: true, max: room.max, props: {}, lobbyKeys: [] },
          players: room.players.map(p => ({ actor: p.actor, nick: p.nick, user: p.user })), master: room.master, actor: me.actor, created });
        const entered = JSON.stringify({ op: 'player_entered', actor: me.actor, nick: me.nick, user: me.user });
        for (const p of room.players) if (p !== me) p.ws.send(entered);
        return;
      }
      case 'rpc': {
        const room = me.room;
        if (!room) return send(ws, { op: 'error', code: 'NotInRoom' });
        const out = { op: 'rpc', m: m.m, s: me.actor };
        if (m.a !== undefined) out.a = m.a;
        const text = JSON.stringify(out);
        if (m.t === 'master') {
          for (const p of room.players) if (p.actor === room.master) p.ws.send(text);
        } else {
          for (const p of room.players) if (p !== me) p.ws.send(text);
        }
        return;
      }
      default: return send(ws, { op: 'error', code: 'UnknownOperation' });
    }
  });
  ws.on('close', () => {
    const room = me.room;
    if (!room) return;
    room.players = room.players.filter(p => p !== me);
    if (room.players.length === 0) { rooms.delete(me.roomKey); return; }
    if (room.master === me.actor) room.master = room.players[0].actor;
    const left = JSON.stringify({ op: 'player_left', actor: me.actor, master: room.master });
    for (const p of room.players) p.ws.send(left);
  });
});

wss.on('listening', () => { console.log('listening ' + wss.address().port); });
