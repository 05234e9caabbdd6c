// Compiling a generated filter of n terms, "x = 1 or x = 2 or ... or x = n", beside DuckDB preparing
// SELECT * FROM t WHERE <the same filter> on one thread. Ours is tokenizing and parsing the expression
// (kiv_parse_peer, with stand-in nodes for the node classes), timed by our program around the call; DuckDB's
// is parsing, binding and planning the statement, timed here around prepare. The runs alternate after one
// untimed run of each. Figures are medians in ms; the ratio is the median of the ratios of each round.
// DuckDB's time grows quadratically with n, so by default it runs up to 10,000 terms only.
//
//   node bench/peer/kiv-parse-vs-duckdb.mjs [--runs N] [--program PATH] [--terms 100,1000,10000,100000]
//                                            [--duckdb-max 10000]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {
  runs: 5,
  program: path.join(here, '../../build/bench/kiv_parse_peer'),
  terms: '100,1000,10000,100000',
  'duckdb-max': 10000,
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: kiv-parse-vs-duckdb.mjs [--runs N] [--program PATH] [--terms 100,1000] [--duckdb-max N]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const duckdbMax = Number(options['duckdb-max']);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;

// Our program for one size: one line in, the milliseconds of one compilation out.
function startOurs(terms) {
  const child = spawn(options.program, [String(terms)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    run: async () => {
      child.stdin.write('run\n');
      const { value, done } = await lines.next();
      if (done) throw new Error(`${options.program} ended early`);
      return Number(value);
    },
    end: () => new Promise((resolve) => {
      child.on('close', resolve);
      child.stdin.end();
    }),
  };
}

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
await connection.run('CREATE TABLE t(x INTEGER)');
await connection.run('SET max_expression_depth TO 1000000');

const results = [];
for (const terms of options.terms.split(',').map(Number)) {
  const filter = Array.from({ length: terms }, (_, i) => `x = ${i + 1}`).join(' or ');
  const query = `SELECT * FROM t WHERE ${filter}`;
  const withDuckDB = terms <= duckdbMax;
  const ours = startOurs(terms);
  await ours.run();
  if (withDuckDB) await connection.prepare(query);
  const mine = [], theirs = [];
  for (let i = 0; i < runs; ++i) {
    mine.push(await ours.run());
    if (withDuckDB) {
      const start = process.hrtime.bigint();
      await connection.prepare(query);
      theirs.push(milliseconds(start));
    }
  }
  await ours.end();
  results.push({
    terms,
    ours: median(mine),
    duckdb: withDuckDB ? median(theirs) : undefined,
    ratio: withDuckDB ? median(mine.map((m, i) => m / theirs[i])) : undefined,
  });
}
connection.closeSync();
instance.closeSync();

console.log(`"x = 1 or ... or x = n", one thread; DuckDB ${version} prepare; medians of ${runs} runs in ms`);
const header = ['terms', 'ours', 'ours us/term', 'DuckDB', 'ours/DuckDB'];
const table = results.map((r) => [
  String(r.terms),
  r.ours.toFixed(2),
  ((r.ours * 1000) / r.terms).toFixed(2),
  r.duckdb === undefined ? '-' : r.duckdb.toFixed(2),
  r.ratio === undefined ? '-' : r.ratio.toFixed(3),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
