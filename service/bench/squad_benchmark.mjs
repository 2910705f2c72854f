// Squad rooms under load on loopback: 200 rooms of 5 members each on nox-service and on a minimal
// Node peer (service/bench/peer/squad_peer.mjs, the ws package), driven by the same load client.
// Every member pings once a second (a busy fight; the service allows 10 a second per member, so
// its rate limit is never what is measured) and every ping goes to each member of its room. Per
// server: p50 and p99 from a ping's send to its arrival at the other members, delivered messages
// per second, and messages per CPU second of the server's process (what a core of it relays; at
// this offered load both keep up, so the wall-clock rates match and the CPU figure tells them apart).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';

const [serviceBinary, peerFolder] = process.argv.slice(2).map((argument) => path.resolve(argument));
const WebSocket = createRequire(path.join(peerFolder, 'package.json'))('ws');
const ROOMS = 200;
const MEMBERS = 5;
const PINGS_PER_SECOND = 1;
const LOAD_SECONDS = 15;
const ROUNDS = 3;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

const work = mkdtempSync(path.join(tmpdir(), 'nox-squad-bench-'));
const children = [];
process.on('exit', () => {
  for (const child of children) child.kill();
  rmSync(work, { recursive: true, force: true });
});

async function until(check, what, timeoutMs) {
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(50)) if (check()) return;
  throw new Error(`timed out waiting for ${what}`);
}

async function startService() {
  const urlFile = path.join(work, 'url');
  const child = spawn(serviceBinary, ['serve', '--listen', '127.0.0.1:0', '--data', path.join(work, 'world.db'), '--url-file', urlFile,
    '--threads', '1', '--access-log', 'off'], { stdio: ['ignore', 'ignore', 'inherit'] });
  children.push(child);
  await until(() => existsSync(urlFile) && readFileSync(urlFile, 'utf8').trim(), 'nox-service', 120000);
  return { name: 'nox-service', pid: child.pid, url: readFileSync(urlFile, 'utf8').trim() };
}

async function startPeer() {
  const child = spawn(process.execPath, [path.join(peerFolder, 'squad_peer.mjs')], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  const url = await new Promise((resolve) => child.stdout.once('data', (chunk) => resolve(String(chunk).trim())));
  return { name: 'ws peer', pid: child.pid, url };
}

const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
};

// One member's socket; resolves once the room welcomed it.
function join(url, lobby, token, name, onPing) {
  const address = `${url.replace(/^http/, 'ws')}/v1/squads/${lobby}/ws?token=${encodeURIComponent(token)}&name=${encodeURIComponent(name)}`;
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(address);
    const member = { socket, id: null, seen: 0 };
    socket.on('message', (data) => {
      const message = JSON.parse(data);
      if (message.type === 'ping') onPing(member, message);
      else if (message.type === 'presence') member.seen = message.members.length;
      else if (message.type === 'welcome') {
        member.id = message.self_id;
        resolve(member);
      } else if (message.type === 'error') console.error(`${name}: ${message.code}`);
    });
    socket.once('error', reject);
  });
}

async function load(server) {
  const latencies = [];
  let delivered = 0;
  const onPing = (member, ping) => {
    delivered += 1;
    if (ping.member_id !== member.id) latencies.push(performance.now() - Number(ping.label));
  };
  const members = [];
  for (let room = 0; room < ROOMS; room += 1) {
    const host = `Host ${room}`;
    const response = await fetch(`${server.url}/v1/squads`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ host_name: host }) });
    if (response.status !== 201) throw new Error(`${server.name}: creating a room answered ${response.status}`);
    const { lobby_id: lobby, join_token: token } = await response.json();
    const names = [host, ...Array.from({ length: MEMBERS - 1 }, (_, i) => `Member ${i + 1}`)];
    members.push(...(await Promise.all(names.map((name) => join(server.url, lobby, token, name, onPing)))));
  }
  await until(() => members.every((member) => member.seen === MEMBERS), 'full presence in every room', 60000);

  // Each member pings on its own second, spread over the second.
  let sent = 0;
  const cpuBefore = cpuSeconds(server.pid);
  const started = performance.now();
  const timers = members.map((member, index) => setTimeout(() => {
    const ping = () => {
      sent += 1;
      member.socket.send(JSON.stringify({ type: 'ping', map: 'Customs', x: 41.5, y: 63, ping_type: 'enemy', label: String(performance.now()), source: 'manual' }));
    };
    ping();
    member.timer = setInterval(ping, 1000 / PINGS_PER_SECOND);
  }, (index / members.length) * 1000));
  await sleep(LOAD_SECONDS * 1000);
  timers.forEach(clearTimeout);
  members.forEach((member) => clearInterval(member.timer));
  const expected = sent * MEMBERS;
  await until(() => delivered >= expected, 'the last pings', 10000).catch(() => null);
  const elapsed = (performance.now() - started) / 1000;
  const cpu = cpuSeconds(server.pid) - cpuBefore;
  members.forEach((member) => member.socket.close());
  latencies.sort((a, b) => a - b);
  const quantile = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] ?? NaN;
  return { name: server.name, members: members.length, sent, delivered, lost: expected - delivered, p50: quantile(0.5), p99: quantile(0.99),
    rate: delivered / elapsed, perCpu: delivered / Math.max(cpu, 1e-3), cpu };
}

const { loadavg, cpus } = await import('node:os');
const average = () => loadavg().map((v) => v.toFixed(2)).join(' ');
console.log(`load average before: ${average()} on ${cpus().length} cores; ${ROOMS} rooms x ${MEMBERS} members, each member pings ` +
  `${PINGS_PER_SECOND}/s for ${LOAD_SECONDS} s (the service allows 10/s per member); service with 1 I/O thread, peer on one Node thread; ` +
  `${ROUNDS} rounds taking turns, so that other work on the machine weighs on both alike`);
const servers = [await startService(), await startPeer()];
const columns = ['server', 'members', 'pings', 'delivered', 'lost', 'p50 ms', 'p99 ms', 'msgs/s', 'CPU s', 'msgs/CPU s'];
const widths = [12, 7, 7, 9, 5, 7, 7, 8, 6, 11];
const line = (cells) => cells.map((cell, i) => (i === 0 ? String(cell).padEnd(widths[i]) : String(cell).padStart(widths[i]))).join(' ');
console.log(line(columns));
const results = new Map(servers.map((server) => [server.name, []]));
for (let round = 0; round < ROUNDS; round += 1) {
  for (const server of servers) {
    const r = await load(server);
    results.get(server.name).push(r);
    console.log(line([r.name, r.members, r.sent, r.delivered, r.lost, r.p50.toFixed(2), r.p99.toFixed(2), r.rate.toFixed(0), r.cpu.toFixed(2), r.perCpu.toFixed(0)]));
  }
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const summary = servers.map((server) => {
  const rounds = results.get(server.name);
  const of = (key) => median(rounds.map((r) => r[key]));
  return { name: server.name, p50: of('p50'), p99: of('p99'), rate: of('rate'), perCpu: of('perCpu'), lost: rounds.reduce((sum, r) => sum + r.lost, 0) };
});
const [ours, theirs] = summary;
for (const r of summary)
  console.log(`median ${r.name}: p50 ${r.p50.toFixed(2)} ms, p99 ${r.p99.toFixed(2)} ms, ${r.rate.toFixed(0)} msgs/s, ${r.perCpu.toFixed(0)} msgs per CPU second`);
const ratio = ours.perCpu / theirs.perCpu;
console.log(`ratio nox-service / ws peer: ${ratio.toFixed(2)}x messages per CPU second (target at least 1.5x: ${ratio >= 1.5 ? 'yes' : 'no'}), ` +
  `${(ours.rate / theirs.rate).toFixed(2)}x messages per second; nox-service p99 under 50 ms: ${ours.p99 < 50 ? 'yes' : 'no'}`);
console.log(`load average after: ${average()}`);
process.exit(ours.lost === 0 ? 0 : 1);
