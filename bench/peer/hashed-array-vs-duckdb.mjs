// Turning 10 million values into value indexes beside DuckDB's
// SELECT x, count(*) FROM t GROUP BY x, both on one thread, for four rows, with
// the ratios. For each row our program makes the values and writes them out;
// DuckDB loads that file into a table (untimed, all threads), and then, with
// threads = 1 and after one untimed run of each, the runs alternate: ours in
// bulk, ours one call per record, DuckDB's query, RUNS times. Ours are timed by
// our program around the calls alone; DuckDB's query is timed here around the
// call, its result materialized inside DuckDB and not read into JavaScript.
// Figures are medians; the ratios are medians of the ratios of each round, so
// that a drift of the shared machine's speed cancels out.
//
//   node bench/peer/hashed-array-vs-duckdb.mjs [--runs N] [--program PATH] [--rows 1,2,3,4]
// (scripts/bench-peers builds the program and installs DuckDB first.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = { runs: 5, program: path.join(here, '../../build/bench/hashed_array_peer'), rows: '1,2,3,4' };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: hashed-array-vs-duckdb.mjs [--runs N] [--program PATH] [--rows 1,2,3,4]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);

const allRows = [
  { name: 'numbers, 1 M distinct', kind: 'numbers', distinct: 1_000_000, type: 'DOUBLE', target: 0.7 },
  { name: 'numbers, ~10 M distinct', kind: 'numbers', distinct: 10_000_000, type: 'DOUBLE', target: 0.7 },
  { name: 'texts, 1 M distinct', kind: 'texts', distinct: 1_000_000, type: 'VARCHAR', target: 1.0 },
  { name: 'texts, ~10 M distinct', kind: 'texts', distinct: 10_000_000, type: 'VARCHAR', target: 1.0 },
];
const rows = options.rows.split(',').map((n) => allRows[Number(n) - 1]).filter(Boolean);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;

// Our program for one row: asks it for runs, one line each.
function startOurs(row, file) {
  const child = spawn(options.program, [row.kind, String(row.distinct), file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return Number(value);
  };
  return {
    ready: next(),  // the number of unique values, once the file is written
    run: (kind) => {
      child.stdin.write(`${kind}\n`);
      return next();
    },
    end: () => new Promise((resolve) => {
      child.on('close', resolve);
      child.stdin.end();
    }),
  };
}

const dir = mkdtempSync(path.join(tmpdir(), 'hashed-array-peer-'));
const results = [];
try {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  for (const row of rows) {
    const file = path.join(dir, `${row.kind}-${row.distinct}.txt`);
    const ours = startOurs(row, file);
    const unique = await ours.ready;

    await connection.run('RESET threads');
    await connection.run(
      `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${file}', header = false, delim = '\t', ` +
        `columns = {'x': '${row.type}'})`,
    );
    rmSync(file);
    await connection.run('SET threads = 1');
    const query = 'SELECT x, count(*) FROM t GROUP BY x';
    const groups = (await connection.run(query)).rowCount;
    if (groups !== unique) console.error(`${row.name}: DuckDB found ${groups} groups, ours ${unique}`);
    await ours.run('single');
    const bulk = [], single = [], duckdb = [];
    for (let i = 0; i < runs; ++i) {
      bulk.push(await ours.run('bulk'));
      single.push(await ours.run('single'));
      const start = process.hrtime.bigint();
      await connection.run(query);
      duckdb.push(milliseconds(start));
    }
    await ours.end();
    await connection.run('DROP TABLE t');
    results.push({
      row, groups, bulk: median(bulk), single: median(single), duckdb: median(duckdb),
      bulkRatio: median(bulk.map((b, i) => b / duckdb[i])), singleRatio: median(single.map((s, i) => s / duckdb[i])),
    });
  }
  connection.closeSync();
  instance.closeSync();

  console.log(`10,000,000 records, one thread; DuckDB ${version}; medians of ${runs} runs in ms`);
  const header = ['row', 'distinct', 'ours bulk', 'ours single', 'DuckDB', 'bulk/DuckDB', 'single/DuckDB', 'target'];
  const table = results.map((r) => [
    r.row.name,
    String(r.groups),
    r.bulk.toFixed(0),
    r.single.toFixed(0),
    r.duckdb.toFixed(0),
    r.bulkRatio.toFixed(2),
    r.singleRatio.toFixed(2),
    `<= ${r.row.target.toFixed(1)}`,
  ]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((t) => t[c].length)));
  for (const line of [header, ...table]) {
    console.log(line.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  }
  console.log('ratios: medians of the ratios of each round (ours / DuckDB); DuckDB: the GROUP BY alone, the table loaded before');
} finally {
  rmSync(dir, { recursive: true, force: true });
}
