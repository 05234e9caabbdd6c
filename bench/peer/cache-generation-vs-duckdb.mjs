// The data server's cache generation of one application beside DuckDB writing a database file of
// the same data, both on one thread (DuckDB with threads = 1), in the same run:
//   ours    `Lumora -dataserver -workspace bench/ws "" -ccdb o=org app=bench refreshluncaches=true`
//           as its own process, from its start until it has committed the application's cache
//           file: it parses the CSV of 10 million records in 10 columns (4 texts of 10 to
//           100,000 distinct values, 3 integers, 2 doubles, a date), builds every column's unique
//           values and per-record indexes and writes them; the table keeps no native data-file
//           cache, so that every round parses the text;
//   DuckDB  a fresh database file per round: CREATE TABLE with the same column types, INSERT from
//           read_csv of the same file, CHECKPOINT.
// cache_generation_peer writes the configuration root and the CSV (untimed). After every round of
// each side, the untimed first one and the timed ones, the record count and every column's distinct
// count are checked outside the timers: ours by opening the application with the cache file it wrote
// (each column's output must be found in it), DuckDB's with count(DISTINCT); both against what the
// writer reports. After the first round of each side RUNS rounds alternate the two; figures are medians, the ratio the median of the rounds' ratios with its min
// and max. Our phases come from the program's timing lines: the load (opening the application,
// which parses the CSV) and the computing and writing of the cache, which the program does in one
// pass over the attributes.
//
//   node bench/peer/cache-generation-vs-duckdb.mjs [--runs N] [--rows N]
// (scripts/install-bench-peers installs DuckDB; the program and cache_generation_peer are built
// with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, scratchFolder } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    runs: 3,
    rows: 10_000_000,
    peer: path.join(here, '../../build/bench/cache_generation_peer'),
    program: path.join(here, '../../build/Lumora/Lumora'),
  },
  'usage: cache-generation-vs-duckdb.mjs [--runs N] [--rows N] [--peer PATH] [--program PATH]',
);
const runs = Number(options.runs);
const rows = Number(options.rows);
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;

const { folder: dir, fail } = scratchFolder('cache-generation-peer-');
try {
  const root = path.join(dir, 'root') + '/';
  const made = spawnSync(options.peer, ['write', root, String(rows)], { encoding: 'utf8' });
  if (made.status !== 0) fail(`${options.peer} write failed: ${made.stderr}`);
  const [csv, ...columnLines] = made.stdout.trim().split('\n');
  const columns = columnLines.map((line) => {
    const [, name, type, distinct] = line.split('\t');
    return { name, type, distinct: Number(distinct) };
  });
  // The program runs from the root, which it takes for its installation: the translation script that
  // names the dashboards of every render of the cache generation goes beside it too.
  const program = path.join(root, 'Lumora');
  copyFileSync(options.program, program);
  const scripts = path.join(root, 'nodejs', 'backend');
  mkdirSync(scripts, { recursive: true });
  copyFileSync(path.join(path.dirname(options.program), 'nodejs', 'backend', 'main.bundle.js'),
               path.join(scripts, 'main.bundle.js'));
  mkdirSync(path.join(dir, 'logs'));

  const phase = (text, name) => {
    const match = text.match(new RegExp(`<<<${name}: (\\d+)`));
    return match ? Number(match[1]) : NaN;
  };
  const ours = () => {
    const start = process.hrtime.bigint();
    const run = spawnSync(
      program,
      ['-dataserver', '-workspace', 'bench/ws', '', '-ccdb', 'o=org', 'app=bench', 'refreshluncaches=true'],
      { cwd: root, encoding: 'utf8', env: { ...process.env, LUMORA_LOGDIR: path.join(dir, 'logs') + '/' } },
    );
    const ms = milliseconds(start);
    // 99 only for the warning of a disk with less than 32 GiB free, which does not stop the run.
    const errors = run.stderr.split('\n').filter((line) => line.startsWith('Error:'));
    if ((run.status !== 0 && run.status !== 99) || errors.length > 0) {
      fail(`the cache generation failed (${run.status}): ${errors.join(' ') || run.stderr.slice(-2000)}`);
    }
    return {
      ms,
      load: phase(run.stderr, 'Open project'),
      save: phase(run.stderr, 'Initializing attributes/Saving Cache'),
      invariants: phase(run.stderr, 'Testing invariants'),
    };
  };
  const checkOurs = () => {
    const read = spawnSync(options.peer, ['read', root], { encoding: 'utf8' });
    if (read.status !== 0) fail(`${options.peer} read failed: ${read.stderr}`);
    const lines = read.stdout.trim().split('\n').map((line) => line.split('\t'));
    const records = Number(lines.find((l) => l[0] === 'records')[1]);
    if (records !== rows) fail(`our cache has ${records} records, written ${rows}`);
    for (const c of columns) {
      const line = lines.find((l) => l[0] === 'column' && l[1] === c.name);
      if (!line) fail(`column ${c.name} is not in our application`);
      if (Number(line[2]) !== c.distinct) fail(`column ${c.name}: ours has ${line[2]} distinct values, written ${c.distinct}`);
      if (line[3] !== '1') fail(`column ${c.name}: its output is not in our cache file`);
    }
    return Number(lines.find((l) => l[0] === 'cache')[1]);
  };

  const database = path.join(dir, 'duck.db');
  const columnList = columns.map((c) => `"${c.name}" ${c.type}`).join(', ');
  const columnMap = columns.map((c) => `'${c.name}': '${c.type}'`).join(', ');
  let version = '';
  const duck = async () => {
    rmSync(database, { force: true });
    rmSync(`${database}.wal`, { force: true });
    const start = process.hrtime.bigint();
    const instance = await DuckDBInstance.create(database, { threads: '1' });
    const connection = await instance.connect();
    await connection.run(`CREATE TABLE t (${columnList})`);
    await connection.run(
      `INSERT INTO t SELECT * FROM read_csv('${csv}', delim = '\\t', header = true, dateformat = '%d-%m-%Y', ` +
        `columns = {${columnMap}})`,
    );
    await connection.run('CHECKPOINT');
    const ms = milliseconds(start);
    version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
    const figures = (await connection.runAndReadAll(
      `SELECT count(*), ${columns.map((c) => `count(DISTINCT "${c.name}")`).join(', ')} FROM t`,
    )).getRows()[0];
    if (Number(figures[0]) !== rows) fail(`DuckDB read ${figures[0]} records, written ${rows}`);
    columns.forEach((c, i) => {
      if (Number(figures[i + 1]) !== c.distinct) {
        fail(`column ${c.name}: DuckDB has ${figures[i + 1]} distinct values, written ${c.distinct}`);
      }
    });
    connection.closeSync();
    instance.closeSync();
    return ms;
  };

  // The first round of each side is checked and not counted.
  ours();
  const cacheBytes = checkOurs();
  await duck();

  const ourRounds = [];
  const duckRounds = [];
  const ratios = [];
  for (let r = 0; r < runs; ++r) {
    const o = ours();
    if (checkOurs() !== cacheBytes) fail(`round ${r + 1}: our cache file has another size than the first round's`);
    const d = await duck();
    ourRounds.push(o);
    duckRounds.push(d);
    ratios.push(o.ms / d);
  }
  const m = (pick) => median(ourRounds.map(pick)).toFixed(0);
  console.log(`cache generation of ${rows} records in ${columns.length} columns, ${runs} rounds, DuckDB ${version}`);
  console.log(`  ours     ${m((o) => o.ms)} ms from start to committed cache (${(cacheBytes / 1e6).toFixed(0)} MB)`);
  console.log(`           load ${m((o) => o.load)} ms, initialise and save ${m((o) => o.save)} ms, invariants ${m((o) => o.invariants)} ms`);
  console.log(`  DuckDB   ${median(duckRounds).toFixed(0)} ms from start to checkpointed database file`);
  console.log(
    `  ratio    ${median(ratios).toFixed(2)}x DuckDB (min ${Math.min(...ratios).toFixed(2)}, max ${Math.max(...ratios).toFixed(2)}; target at most 1.0x)`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
