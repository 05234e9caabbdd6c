// Four expressions evaluated per record over n fixture records: ours and SQLite's
// SELECT sum(<the same expression>) from kiv_evaluate_peer, and DuckDB's on one thread over the same data
// (which the program writes as CSV), in the same run. DuckDB's figure is the median of its runs after one
// untimed run; the ratio is our time over DuckDB's.
//
//   node bench/peer/kiv-evaluate-vs-duckdb.mjs [--records 1000000,10000000] [--runs N] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {
  records: '1000000,10000000',
  runs: 5,
  program: path.join(here, '../../build/bench/kiv_evaluate_peer'),
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: kiv-evaluate-vs-duckdb.mjs [--records 1000000,10000000] [--runs N] [--program PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}

// The SQL forms, in the program's order.
const sql = [
  'a + b * 2',
  'x * 1.1 + y',
  'CASE WHEN a > 5 THEN x ELSE y END',
  "length(CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END)",
];

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kiv-evaluate-'));
const stem = path.join(folder, 'data');
const ours = spawnSync(options.program, ['--records', options.records, '--csv', stem], { encoding: 'utf8' });
if (ours.status !== 0) {
  process.stderr.write(ours.stderr);
  process.exit(1);
}
process.stderr.write(ours.stderr);
// expression, records, ours rec/s, SQLite rec/s, ours/SQLite, allocs/rec
const rows = ours.stdout
  .trim()
  .split('\n')
  .slice(1)
  .map((line) => {
    const fields = line.trim().split(/\s+/);
    const numbers = fields.slice(-5).map(Number);
    return { expression: fields.slice(0, -5).join(' '), records: numbers[0], ours: numbers[1], sqlite: numbers[2],
             oursOverSqlite: numbers[3], allocations: numbers[4] };
  });

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
for (const records of options.records.split(',').map(Number)) {
  await connection.run('DROP TABLE IF EXISTS t');
  await connection.run(
    `CREATE TABLE t AS SELECT * FROM read_csv('${stem}.${records}.csv', header = true,
       columns = {'a': 'INTEGER', 'b': 'INTEGER', 'x': 'DOUBLE', 'y': 'DOUBLE'})`);
  for (let e = 0; e < sql.length; ++e) {
    const query = `SELECT sum(${sql[e]}) FROM t`;
    await connection.runAndReadAll(query);
    const times = [];
    for (let i = 0; i < Number(options.runs); ++i) {
      const start = process.hrtime.bigint();
      await connection.runAndReadAll(query);
      times.push(seconds(start));
    }
    rows.filter((r) => r.records === records)[e].duckdb = records / median(times);
  }
}
connection.closeSync();
instance.closeSync();
fs.rmSync(folder, { recursive: true, force: true });

console.log(`per-record evaluation, one thread; SQLite in-process; DuckDB ${version}; records per second`);
const header = ['expression', 'records', 'ours', 'SQLite', 'DuckDB', 'ours/SQLite', 'ours/DuckDB', 'allocs/rec'];
const table = rows.map((r) => [
  r.expression,
  String(r.records),
  r.ours.toFixed(0),
  r.sqlite.toFixed(0),
  r.duckdb.toFixed(0),
  r.oursOverSqlite.toFixed(2),
  (r.duckdb / r.ours).toFixed(2),
  r.allocations.toFixed(2),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
