// The squad benchmark's Node peer: a minimal room relay on the ws package, speaking the service's
// room protocol as far as the benchmark uses it: POST /v1/squads, the room socket with its token
// checked before the upgrade, welcome, presence on join and leave, and ping fan-out per room.
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import { WebSocketServer } from 'ws';

const rooms = new Map(); // lobby id -> { token, host, members: Map<id, { name, socket }> }
const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const now = () => Math.floor(Date.now() / 1000);

const presence = (room) =>
  JSON.stringify({ type: 'presence', members: [...room.members].map(([id, m]) => ({ id, name: m.name, host: m.name === room.host })), route: [] });
const broadcast = (room, text) => {
  for (const member of room.members.values()) member.socket.send(text);
};

const server = http.createServer((request, response) => {
  if (request.method !== 'POST' || request.url !== '/v1/squads') {
    response.writeHead(404).end();
    return;
  }
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    const hostName = JSON.parse(body).host_name;
    let lobby;
    do lobby = [...randomBytes(6)].map((b) => alphabet[b % alphabet.length]).join('');
    while (rooms.has(lobby));
    const token = randomBytes(32).toString('base64url');
    rooms.set(lobby, { token, host: hostName, members: new Map() });
    response.writeHead(201, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ lobby_id: lobby, join_token: token, host_name: hostName, expires_at: now() + 8 * 3600 }));
  });
});

const sockets = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
server.on('upgrade', (request, socket, head) => {
  const url = new URL(request.url, 'http://peer');
  const room = rooms.get(/^\/v1\/squads\/([^/]+)\/ws$/.exec(url.pathname)?.[1] ?? '');
  const name = url.searchParams.get('name') ?? '';
  if (!room || url.searchParams.get('token') !== room.token || !name) {
    socket.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
    return;
  }
  sockets.handleUpgrade(request, socket, head, (ws) => {
    const id = randomBytes(6).toString('hex');
    room.members.set(id, { name, socket: ws });
    ws.send(JSON.stringify({ type: 'welcome', self_id: id, host: name === room.host, expires_at: now() + 8 * 3600 }));
    broadcast(room, presence(room));
    ws.on('message', (data) => {
      let message;
      try {
        message = JSON.parse(data);
      } catch {
        return;
      }
      if (message?.type !== 'ping') return;
      const { map, x, y, ping_type: type, label, source } = message;
      broadcast(room, JSON.stringify({ type: 'ping', map, x, y, ping_type: type, label, source, member_id: id, member_name: name, sent_at: now() }));
    });
    ws.on('close', () => {
      room.members.delete(id);
      if (room.members.size > 0) broadcast(room, presence(room));
    });
  });
});

server.listen(0, '127.0.0.1', () => process.stdout.write(`http://127.0.0.1:${server.address().port}\n`));
