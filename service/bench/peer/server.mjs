// The benchmark's Node peer: fastify answering the same bytes as the service, pre-serialised
// (fetched once from the running service, gzip copies included).
import http from 'node:http';
import Fastify from 'fastify';

const serviceUrl = process.argv[2];
const paths = ['/ready', '/v1/knowledge/quests/graph?lang=en&mode=regular', '/v1/knowledge/items/prices?lang=en&mode=regular'];

function fetchRaw(target, gzip) {
  return new Promise((resolve, reject) => {
    const request = http.get(`${serviceUrl}${target}`, { headers: gzip ? { 'Accept-Encoding': 'gzip' } : {} }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        resolve({ body: Buffer.concat(chunks), type: response.headers['content-type'], encoding: response.headers['content-encoding'] }),
      );
    });
    request.on('error', reject);
  });
}

const app = Fastify({ logger: false });
for (const target of paths) {
  const plain = await fetchRaw(target, false);
  const packed = await fetchRaw(target, true);
  const gzip = packed.encoding === 'gzip' ? packed.body : null;
  app.get(target.split('?')[0], (request, reply) => {
    reply.header('content-type', plain.type);
    if (gzip && (request.headers['accept-encoding'] ?? '').includes('gzip')) {
      reply.header('content-encoding', 'gzip').header('vary', 'Accept-Encoding');
      return reply.send(gzip);
    }
    return reply.send(plain.body);
  });
}
const address = await app.listen({ host: '127.0.0.1', port: 0 });
process.stdout.write(`${address}\n`);
