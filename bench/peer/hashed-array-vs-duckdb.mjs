// Turning 10 million values into value indexes beside DuckDB's
// SELECT x, count(*) FROM t GROUP BY x, both on one thread, for four rows, with
// the ratios. For each row our program makes the values, writes them out, runs
// once untimed and writes each unique value with its number of records; DuckDB
// loads both files (untimed, all threads), runs its query once untimed into a
// table, and every group's count is compared with ours, value by value. Then,
// with threads = 1 and after one untimed run of each, the rounds alternate:
// ours in bulk (AddOrFindAll), ours one AddOrFind per record, for texts ours as
// the product's loading fills a column, and DuckDB's query, RUNS times. Ours are
// timed by our program around the calls alone, and each run's result is compared
// there in full with the checked one; DuckDB's query is timed here around the
// call, its result materialized inside DuckDB, and its number of groups checked.
// Figures are medians; each ratio is the median of the ratios of the rounds with
// their min and max, so that a drift of the shared machine's speed cancels out.
// With --core N ours runs pinned to core N and this process, DuckDB's threads
// with it, to core N + 1 for the rounds (its loading and the check before them
// keep all cores), so that on a shared machine neither side is moved about.
//
//   node bench/peer/hashed-array-vs-duckdb.mjs [--runs N] [--program PATH] [--rows 1,2,3,4] [--core N]
// (scripts/bench-peers builds the program and installs DuckDB first.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {
  runs: 5,
  program: path.join(here, '../../build/bench/hashed_array_peer'),
  rows: '1,2,3,4',
  core: '',
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: hashed-array-vs-duckdb.mjs [--runs N] [--program PATH] [--rows 1,2,3,4] [--core N]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const core = options.core === '' ? undefined : Number(options.core);

// This process's affinity, given back after each row's rounds; pin sets it for all of its threads.
const affinity = spawnSync('taskset', ['-p', String(process.pid)], { encoding: 'utf8' }).stdout.trim().split(' ').pop();
const pin = (mask, list) => {
  const args = list ? ['-a', '-p', '-c', mask, String(process.pid)] : ['-a', '-p', mask, String(process.pid)];
  if (spawnSync('taskset', args, { stdio: 'ignore' }).status !== 0) throw new Error('taskset failed');
};

const allRows = [
  { name: 'numbers, 1 M distinct', kind: 'numbers', distinct: 1_000_000, type: 'DOUBLE', target: 0.7 },
  { name: 'numbers, ~10 M distinct', kind: 'numbers', distinct: 10_000_000, type: 'DOUBLE', target: 0.7 },
  { name: 'texts, 1 M distinct', kind: 'texts', distinct: 1_000_000, type: 'VARCHAR', target: 0.6 },
  { name: 'texts, ~10 M distinct', kind: 'texts', distinct: 10_000_000, type: 'VARCHAR', target: 0.6 },
];
const rows = options.rows.split(',').map((n) => allRows[Number(n) - 1]).filter(Boolean);

// What the product's loading calls.
const loadingEntry =
  'the product\'s loading takes the texts in blocks through the bulk call (TAttributeValues::FillValues ' +
  'copies a block of 4096 texts and looks it up with THashedStringArray::AddOrFindAll)';

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const ratio = (ours, peer) => {
  const r = ours.map((o, i) => o / peer[i]);
  return { median: median(r), min: Math.min(...r), max: Math.max(...r) };
};
const showRatio = (r) => `${r.median.toFixed(2)} [${r.min.toFixed(2)}-${r.max.toFixed(2)}]`;

// Our program for one row: asks it for runs, one line each.
function startOurs(row, file, counts) {
  const args = [row.kind, String(row.distinct), file, counts];
  const child = core === undefined
    ? spawn(options.program, args, { stdio: ['pipe', 'pipe', 'inherit'] })
    : spawn('taskset', ['-c', String(core), options.program, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return Number(value);
  };
  return {
    ready: next(),  // the number of unique values, once both files are written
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

const csv = (file, columns) => `read_csv('${file}', header = false, delim = '\t', columns = {${columns}})`;

// DuckDB's GROUP BY beside our counts: every value with the same count, no value on one side only.
async function checkGroups(connection, row, query, counts, unique) {
  await connection.run(`CREATE OR REPLACE TABLE d AS ${query}`);
  const columns = `'x': '${row.type}', 'n': 'BIGINT'`;
  await connection.run(`CREATE OR REPLACE TABLE o AS SELECT * FROM ${csv(counts, columns)}`);
  const [[groups, ourValues, ourDistinct, differing]] = (await connection.runAndReadAll(
    'SELECT (SELECT count(*) FROM d), (SELECT count(*) FROM o), (SELECT count(DISTINCT x) FROM o), ' +
      '(SELECT count(*) FROM d FULL OUTER JOIN o ON d.x = o.x WHERE d.x IS NULL OR o.x IS NULL OR d.n <> o.n)',
  )).getRows().map((r) => r.map(Number));
  await connection.run('DROP TABLE d');
  await connection.run('DROP TABLE o');
  if (groups !== unique || ourValues !== unique || ourDistinct !== unique || differing !== 0) {
    throw new Error(`${row.name}: DuckDB found ${groups} groups, ours ${unique} values (${ourDistinct} distinct), ` +
      `${differing} values with another count or on one side only`);
  }
  return groups;
}

const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
const loadBefore = load();
const dir = mkdtempSync(path.join(tmpdir(), 'hashed-array-peer-'));
const results = [];
try {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  for (const row of rows) {
    const file = path.join(dir, `${row.kind}-${row.distinct}.txt`);
    const counts = path.join(dir, `${row.kind}-${row.distinct}-counts.txt`);
    const ours = startOurs(row, file, counts);
    const unique = await ours.ready;

    await connection.run('RESET threads');
    await connection.run(`CREATE OR REPLACE TABLE t AS SELECT * FROM ${csv(file, `'x': '${row.type}'`)}`);
    rmSync(file);
    const query = 'SELECT x, count(*) AS n FROM t GROUP BY x';
    const groups = await checkGroups(connection, row, query, counts, unique);
    rmSync(counts);
    await connection.run('SET threads = 1');
    if (core !== undefined) pin(String(core + 1), true);

    const kinds = row.kind === 'texts' ? ['bulk', 'single', 'loading'] : ['bulk', 'single'];
    for (const kind of kinds) await ours.run(kind);
    await connection.run(query);
    const figures = { bulk: [], single: [], loading: [], duckdb: [] };
    for (let i = 0; i < runs; ++i) {
      for (const kind of kinds) figures[kind].push(await ours.run(kind));
      const start = process.hrtime.bigint();
      const found = (await connection.run(query)).rowCount;
      figures.duckdb.push(milliseconds(start));
      if (found !== groups) throw new Error(`${row.name}: DuckDB found ${found} groups, before ${groups}`);
    }
    await ours.end();
    if (core !== undefined) pin(affinity, false);
    await connection.run('DROP TABLE t');
    const ratios = Object.fromEntries(kinds.map((k) => [k, ratio(figures[k], figures.duckdb)]));
    results.push({ row, groups, figures, ratios });
  }
  connection.closeSync();
  instance.closeSync();

  const pinned = core === undefined ? '' : `, ours pinned to core ${core} and DuckDB to core ${core + 1}`;
  console.log(`10,000,000 records, one thread${pinned}; DuckDB ${version}; medians of ${runs} rounds in ms; ` +
    'every group\'s count checked against DuckDB\'s GROUP BY');
  const header = ['row', 'distinct', 'bulk', 'per record', 'loading', 'DuckDB', 'bulk/DuckDB', 'per record/DuckDB',
    'loading/DuckDB', 'target (bulk, loading)'];
  const figure = (values) => (values.length ? median(values).toFixed(0) : '-');
  const table = results.map((r) => [
    r.row.name,
    String(r.groups),
    figure(r.figures.bulk),
    figure(r.figures.single),
    figure(r.figures.loading),
    figure(r.figures.duckdb),
    showRatio(r.ratios.bulk),
    showRatio(r.ratios.single),
    r.ratios.loading ? showRatio(r.ratios.loading) : '-',
    `<= ${r.row.target.toFixed(1)}`,
  ]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((t) => t[c].length)));
  for (const line of [header, ...table]) {
    console.log(line.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  }
  console.log('bulk: THashed*Array::AddOrFindAll; per record: one AddOrFind per record; loading: a text column ' +
    'filled through TAttributeValues::FillValues into packed indexes (columns are loaded as texts only)');
  console.log(`loading today: ${loadingEntry}`);
  console.log('ratios: ours / DuckDB, median of the rounds [min-max]; ' +
    'DuckDB: the GROUP BY alone, the table loaded before');
  console.log(`load average ${loadBefore} before, ${load()} after`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
