// Turning 10 million values into value indexes beside DuckDB's
// SELECT x, count(*) FROM t GROUP BY x, both on one thread, for four rows, with
// the ratios. For each row our program makes the values, writes them out and
// times itself; DuckDB then loads that file into a table (untimed, all threads)
// and the query alone is timed with threads = 1, its result materialized inside
// DuckDB and not read into JavaScript. Figures are medians of RUNS runs, after
// one untimed warm-up query.
//
//   node bench/peer/hashed-array-vs-duckdb.mjs [--runs N] [--program PATH] [--rows 1,2,3,4]
// (scripts/bench-peers builds the program and installs DuckDB first.)

import { DuckDBInstance } from '@duckdb/node-api';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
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

const dir = mkdtempSync(path.join(tmpdir(), 'hashed-array-peer-'));
const results = [];
try {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  for (const row of rows) {
    const file = path.join(dir, `${row.kind}-${row.distinct}.txt`);
    const ours = JSON.parse(
      execFileSync(options.program, [row.kind, String(row.distinct), String(runs), file], { encoding: 'utf8' }),
    );

    await connection.run('RESET threads');
    await connection.run(
      `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${file}', header = false, delim = '\t', ` +
        `columns = {'x': '${row.type}'})`,
    );
    rmSync(file);
    await connection.run('SET threads = 1');
    const query = 'SELECT x, count(*) FROM t GROUP BY x';
    const groups = (await connection.run(query)).rowCount;  // the warm-up
    const duckdb = [];
    for (let i = 0; i < runs; ++i) {
      const start = process.hrtime.bigint();
      await connection.run(query);
      duckdb.push(milliseconds(start));
    }
    await connection.run('DROP TABLE t');
    if (groups !== ours.unique) console.error(`${row.name}: DuckDB found ${groups} groups, ours ${ours.unique}`);
    results.push({ row, groups, bulk: median(ours.bulk), single: median(ours.single), duckdb: median(duckdb) });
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
    (r.bulk / r.duckdb).toFixed(2),
    (r.single / r.duckdb).toFixed(2),
    `<= ${r.row.target.toFixed(1)}`,
  ]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((t) => t[c].length)));
  for (const line of [header, ...table]) {
    console.log(line.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
