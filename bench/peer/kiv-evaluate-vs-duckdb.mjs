// Five expressions evaluated per record over n fixture records: ours and SQLite's
// SELECT sum(<the same expression>) from kiv_evaluate_peer, and DuckDB's on one thread over the same data
// (which the program writes as CSV), in the same run. Before its timed rounds DuckDB runs once untimed and
// its every per-record result is checked against ours (which the program writes as well); each timed
// round's sum is checked against ours. Round i of DuckDB pairs with round i of ours: the ratio (DuckDB's
// time over ours) is the median of the paired rounds, with min and max.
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

// The SQL forms, in the program's order; the text expression sums lengths, and its texts are checked.
const sqlText = "CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END";
const sql = ['a + b * 2', 'x * 1.1 + y', 'CASE WHEN a > 5 THEN x ELSE y END', `length(${sqlText})`, 'a + b'];

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kiv-evaluate-'));
const stem = path.join(folder, 'data');
const ours = spawnSync(
  options.program,
  ['--records', options.records, '--rounds', String(options.runs), '--csv', stem],
  { encoding: 'utf8', maxBuffer: 1 << 26 },
);
process.stderr.write(ours.stderr);
if (ours.status !== 0) process.exit(1);
// expression, records, ours rec/s, SQLite rec/s, ours/SQLite, min, max, allocs/rec
const rows = ours.stdout
  .trim()
  .split('\n')
  .slice(1)
  .map((line) => {
    const fields = line.trim().split(/\s+/);
    const numbers = fields.slice(-7).map(Number);
    return { expression: fields.slice(0, -7).join(' '), records: numbers[0], ours: numbers[1], sqlite: numbers[2],
             oursOverSqlite: numbers[3], sqliteMin: numbers[4], sqliteMax: numbers[5], allocations: numbers[6] };
  });

const fail = (message) => {
  console.error(message);
  fs.rmSync(folder, { recursive: true, force: true });
  process.exit(1);
};
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
for (const records of options.records.split(',').map(Number)) {
  const rounds = JSON.parse(fs.readFileSync(`${stem}.${records}.rounds.json`, 'utf8'));
  await connection.run('DROP TABLE IF EXISTS t');
  await connection.run('DROP TABLE IF EXISTS ours');
  await connection.run(
    `CREATE TABLE t AS SELECT * FROM read_csv('${stem}.${records}.csv', header = true,
       columns = {'r': 'INTEGER', 'a': 'INTEGER', 'b': 'INTEGER', 'x': 'DOUBLE', 'y': 'DOUBLE'})`);
  const resultColumns = rounds.map((e) => `'e${e.expression}': '${e.expression === 3 ? 'VARCHAR' : 'DOUBLE'}'`);
  await connection.run(
    `CREATE TABLE ours AS SELECT * FROM read_csv('${stem}.${records}.results.csv', header = true, quote = '',
       columns = {'r': 'INTEGER', ${resultColumns.join(', ')}})`);
  const sameRows = rows.filter((r) => r.records === records);
  for (let i = 0; i < rounds.length; ++i) {
    const e = rounds[i].expression;
    const query = `SELECT sum(${sql[e]}) FROM t`;
    // The untimed run, and every record's value against ours.
    await connection.runAndReadAll(query);
    const value = e === 3 ? sqlText : sql[e];
    const differing = (await connection.runAndReadAll(
      `SELECT count(*), min(t.r) FROM t JOIN ours USING (r) WHERE (${value}) IS DISTINCT FROM ours.e${e}`)).getRows()[0];
    const matched = (await connection.runAndReadAll('SELECT count(*) FROM t JOIN ours USING (r)')).getRows()[0][0];
    if (Number(differing[0]) !== 0 || Number(matched) !== records)
      fail(`${sameRows[i].expression}: ${differing[0]} records differ from DuckDB's, the first ${differing[1]}`);
    const times = [];
    for (let round = 0; round < rounds[i].seconds.length; ++round) {
      const start = process.hrtime.bigint();
      const sum = Number((await connection.runAndReadAll(query)).getRows()[0][0]);
      times.push(seconds(start));
      if (Math.abs(sum - rounds[i].sum) > 1e-9 * Math.max(1, Math.abs(sum)))
        fail(`${sameRows[i].expression}: sums differ, ours ${rounds[i].sum} and DuckDB's ${sum}`);
    }
    const ratios = times.map((t, round) => rounds[i].seconds[round] / t);
    sameRows[i].duckdb = records / median(times);
    sameRows[i].oursOverDuckdb = median(ratios);
    sameRows[i].duckdbMin = Math.min(...ratios);
    sameRows[i].duckdbMax = Math.max(...ratios);
  }
}
connection.closeSync();
instance.closeSync();
fs.rmSync(folder, { recursive: true, force: true });

console.log(`per-record evaluation, one thread; SQLite in-process; DuckDB ${version}; records per second;`);
console.log('ratios are our time over the peer\'s, the median of paired rounds [min, max]');
const header = ['expression', 'records', 'ours', 'SQLite', 'DuckDB', 'ours/SQLite', 'ours/DuckDB', 'allocs/rec'];
const range = (m, lo, hi) => `${m.toFixed(2)} [${lo.toFixed(2)}, ${hi.toFixed(2)}]`;
const table = rows.map((r) => [
  r.expression,
  String(r.records),
  r.ours.toFixed(0),
  r.sqlite.toFixed(0),
  r.duckdb.toFixed(0),
  range(r.oursOverSqlite, r.sqliteMin, r.sqliteMax),
  range(r.oursOverDuckdb, r.duckdbMin, r.duckdbMax),
  r.allocations.toFixed(2),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
