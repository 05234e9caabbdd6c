// A data-source table over a CSV file of 10 million records in 10 columns (about 1 GB, the text
// source benchmark's file, written by text_source_peer), ours beside DuckDB, in two passes with the
// same number of threads on both sides: first both pinned to one core (DuckDB with threads = 1; our
// reader of the native cache file deciphers and inflates on two threads of its own ahead of the
// thread that takes the data in, and page prefaulters run beside it: all of them share that core),
// then neither pinned, DuckDB with as many threads as ours ran at most at once in the first pass:
//   first load  ours: a fresh application opens the workspace's application with its caches
//               refreshed; the table (not live) reads data.csv through the load road and writes its
//               native cache file LUNCache/Events.lun before it is usable: timed until it is usable.
//               DuckDB: read_csv of data.csv into a table, once all_varchar (as ours keeps the
//               texts) and once with its detection of types.
//               Beside the times, the peak memory: ours the growth of its resident memory during
//               the open (the kernel's high-water mark), DuckDB's the growth of this process's
//               resident memory, sampled every 20 ms during its load.
//   reopen      ours: a fresh application opens it as usual and the table loads its native cache,
//               then a checksum over every record of every column; and the same in a fresh process of
//               ours (started again on the folder, its start untimed), where nothing that earlier work
//               released is there to be reused, each round beside DuckDB's file. DuckDB: a new instance opens
//               its own database file of the same data (written beforehand) and answers the same
//               checksum; and the same checksum straight over a Parquet file of the same data
//               (written beforehand).
// The checksum, per column, is the sum of the texts' byte lengths and of their first byte codes
// (DuckDB: count(*), sum(strlen(c)), sum(ascii(c))). Our program checks every load of its own
// against what text_source_peer wrote (record count, distinct counts, every column's texts in
// record order by MD5) and the reopen's checksum against the first load's; here every DuckDB
// answer is checked against our checksum (its typed table, whose columns are no longer all texts,
// by its record count and every column's distinct count against the data written), and DuckDB's
// database file once, in full, against the written MD5s. In each pass the first round of each
// step is untimed; then RUNS rounds alternate every step; figures are best and median in ms (peak
// memory in MB), each ratio the median of the rounds' ratios with their min and max. With --baseline
// another build of our program (e.g. the one before a change) makes its first load in the same rounds,
// right after ours, over the same data.csv (linked into a folder of its own), its checksum checked
// against ours, and its first load is set beside ours and DuckDB's typed read.
//
//   node bench/peer/table-cache-vs-duckdb.mjs [--runs N] [--rows N] [--core N] [--spread 0|1] [--program PATH] [--writer PATH] [--baseline PATH]
// (--spread 0 runs the pinned pass alone.)
// (scripts/install-bench-peers installs DuckDB; the programs are built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, linkSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, scratchFolder } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    runs: 3,
    rows: 10_000_000,
    program: path.join(here, '../../build/bench/table_cache_peer'),
    writer: path.join(here, '../../build/bench/text_source_peer'),
    core: 2,
    spread: 1,
    baseline: '',
  },
  'usage: table-cache-vs-duckdb.mjs [--runs N] [--rows N] [--core N] [--spread 0|1] [--program PATH] [--writer PATH] [--baseline PATH]',
);
const runs = Number(options.runs);
const rows = Number(options.rows);
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const mb = (file) => (statSync(file).size / 1e6).toFixed(0);
const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');

const { folder: dir, fail } = scratchFolder('table-cache-peer-');
// The baseline's folder: the same data.csv, linked.
const baseDir = `${dir}-baseline`;
try {
  const loadBefore = load();
  const made = spawnSync(options.writer, ['write', dir, String(rows)], { stdio: 'inherit' });
  if (made.status !== 0) fail(`${options.writer} write failed`);
  const csv = path.join(dir, 'data.csv');
  const parquet = path.join(dir, 'data.parquet');
  const database = path.join(dir, 'data.duckdb');
  if (options.baseline) {
    mkdirSync(baseDir);
    linkSync(csv, path.join(baseDir, 'data.csv'));
    copyFileSync(path.join(dir, 'figures.tsv'), path.join(baseDir, 'figures.tsv'));
  }
  const figures = readFileSync(path.join(dir, 'figures.tsv'), 'utf8').trim().split('\n').slice(1)
    .map((line) => line.split('\t')).map(([, name, distinct, md5]) => ({ name, distinct: BigInt(distinct), md5 }));

  const quoted = (name) => `"${name}"`;
  const readTyped = `read_csv('${csv}', header = true, delim = ',', quote = '"')`;
  const readCsv = `read_csv('${csv}', header = true, delim = ',', quote = '"', all_varchar = true)`;

  // DuckDB's database file and Parquet file of the same data, written untimed; the database
  // file checked in full against the texts written.
  const setup = await DuckDBInstance.create(database);
  const setupConnection = await setup.connect();
  const version = (await setupConnection.runAndReadAll('SELECT version()')).getRows()[0][0];
  await setupConnection.run(`CREATE TABLE t AS SELECT * FROM ${readCsv}`);
  for (const f of figures) {
    const [[md5]] = (await setupConnection.runAndReadAll(
      `SELECT md5(string_agg(${quoted(f.name)}, chr(10) ORDER BY rowid)) FROM t`,
    )).getRows();
    if (md5 !== f.md5) throw new Error(`DuckDB's column ${f.name} differs from the data written`);
  }
  await setupConnection.run(`COPY t TO '${parquet}' (FORMAT parquet)`);
  setupConnection.closeSync();
  setup.closeSync();

  // This process's affinity, given back after the pinned pass.
  const affinity = spawnSync('taskset', ['-p', String(process.pid)], { encoding: 'utf8' }).stdout.trim().split(' ').pop();
  const pin = (mask, list) => {
    const args = list ? ['-a', '-p', '-c', mask, String(process.pid)] : ['-a', '-p', mask, String(process.pid)];
    if (spawnSync('taskset', args, { stdio: 'ignore' }).status !== 0) throw new Error('taskset failed');
  };

  // One pass: ours and DuckDB with threads threads; pinned, both run on the one core given (ours
  // keeps its reading threads, which then share that core with it). Answers the figures of the
  // rounds and the most threads that our program ran at once.
  const pass = async (threads, core) => {
    if (core !== undefined) pin(String(core), true);
    // Our program started on the folder, its first lines read.
    const startOurs = async (program = options.program, folder = dir) => {
      const started = core === undefined
        ? spawn(program, [folder], { stdio: ['pipe', 'pipe', 'inherit'] })
        : spawn('taskset', ['-c', String(core), program, folder], { stdio: ['pipe', 'pipe', 'inherit'] });
      const lines = createInterface({ input: started.stdout })[Symbol.asyncIterator]();
      const read = async () => {
        const { value, done } = await lines.next();
        if (done) throw new Error(`${program} ended early`);
        return value;
      };
      const [tag, names] = (await read()).split('\t');
      if (tag !== 'columns' || (await read()) !== 'ready') throw new Error('unexpected start of our program');
      return { started, read, names };
    };
    const ended = (program) => {
      program.stdin.end();
      return new Promise((resolve) => program.on('close', resolve));
    };
    const { started: child, read: next, names } = await startOurs();
    const columns = names.split(',');
    if (columns.join(',') !== figures.map((f) => f.name).join(',')) throw new Error('the columns differ');
    let expected = null;
    let peakThreads = 0;
    const ours = async (command, program = child, read = next) => {
      // Only our build's threads: they set DuckDB's threads in the unpinned pass.
      const watch = setInterval(() => {
        if (program !== child) return;
        try {
          peakThreads = Math.max(peakThreads, readdirSync(`/proc/${program.pid}/task`).length);
        } catch {
          // The program has ended; its answer tells why.
        }
      }, 2);
      program.stdin.write(`${command}\n`);
      const answer = (await read()).split('\t');
      clearInterval(watch);
      const [open, sum, cacheBytes, count, sums, peak] = answer;
      const got = [BigInt(count), ...sums.split(',').flatMap((s) => s.split(':').map(BigInt))];
      if (expected && got.some((f, i) => f !== expected[i])) throw new Error(`${command}: the checksum differs`);
      expected = got;
      return { open: Number(open), sum: Number(sum), cacheBytes: Number(cacheBytes), peak: Number(peak) };
    };
    const checksum = (from) =>
      `SELECT count(*), ${columns.map((c) => `sum(strlen(${quoted(c)})), sum(ascii(${quoted(c)}))`).join(', ')} FROM ${from}`;
    const check = (what, row) => {
      if (row.length !== expected.length || row.some((f, i) => BigInt(f) !== expected[i])) {
        throw new Error(`${what}: DuckDB's checksum ${row.join(', ')}, ours ${expected.join(', ')}`);
      }
    };

    // Ours first, so that the checksum that DuckDB's answers are checked against is known.
    const first = [await ours('first')];
    const base = options.baseline ? await startOurs(options.baseline, baseDir) : null;
    if (base && base.names !== names) throw new Error('the baseline\'s columns differ');
    const baseFirst = base ? [await ours('first', base.started, base.read)] : [];
    const reopen = [await ours('reopen')];
    const instance = await DuckDBInstance.create(':memory:', { threads: String(threads) });
    const connection = await instance.connect();
    // A load into a table, timed, and the growth of this process's resident memory sampled
    // meanwhile (DuckDB runs in it).
    const duckLoad = async (query) => {
      await connection.run('DROP TABLE IF EXISTS c');
      const base = process.memoryUsage().rss;
      let high = base;
      const sampler = setInterval(() => {
        high = Math.max(high, process.memoryUsage().rss);
      }, 20);
      const start = process.hrtime.bigint();
      await connection.run(query);
      const ms = milliseconds(start);
      clearInterval(sampler);
      high = Math.max(high, process.memoryUsage().rss);
      return { ms, peak: high - base };
    };
    const duckCsv = async () => {
      const loaded = await duckLoad(`CREATE TABLE c AS SELECT * FROM ${readCsv}`);
      check('DuckDB read CSV', (await connection.runAndReadAll(checksum('c'))).getRows()[0]);
      return loaded;
    };
    // With its type detection the columns are no longer all texts: the record count and every
    // column's distinct count are checked against the data written.
    const duckTyped = async () => {
      const loaded = await duckLoad(`CREATE TABLE c AS SELECT * FROM ${readTyped}`);
      const row = (await connection.runAndReadAll(
        `SELECT count(*), ${columns.map((c) => `count(DISTINCT ${quoted(c)})`).join(', ')} FROM c`,
      )).getRows()[0];
      if (BigInt(row[0]) !== BigInt(rows)) throw new Error(`DuckDB typed read ${row[0]} records, written ${rows}`);
      figures.forEach((f, i) => {
        if (BigInt(row[i + 1]) !== f.distinct) {
          throw new Error(`DuckDB typed: column ${f.name} has ${row[i + 1]} distinct values, written ${f.distinct}`);
        }
      });
      return loaded;
    };
    const duckParquet = async () => {
      const start = process.hrtime.bigint();
      const row = (await connection.runAndReadAll(checksum(`read_parquet('${parquet}')`))).getRows()[0];
      const ms = milliseconds(start);
      check('DuckDB Parquet', row);
      return ms;
    };
    // A new instance on the database file and the checksum, timed until the answer is read.
    const duckFile = async () => {
      const start = process.hrtime.bigint();
      const opened = await DuckDBInstance.create(database, { threads: String(threads), access_mode: 'READ_ONLY' });
      const c = await opened.connect();
      const row = (await c.runAndReadAll(checksum('t'))).getRows()[0];
      const ms = milliseconds(start);
      check('DuckDB database file', row);
      c.closeSync();
      opened.closeSync();
      return ms;
    };
    const duck = {
      csv: [await duckCsv()], typed: [await duckTyped()], parquet: [await duckParquet()], file: [await duckFile()],
    };
    await connection.run('DROP TABLE IF EXISTS c');
    for (const list of [first, baseFirst, reopen, duck.csv, duck.typed, duck.parquet, duck.file]) list.length = 0;

    for (let i = 0; i < runs; ++i) {
      first.push(await ours('first'));
      if (base) baseFirst.push(await ours('first', base.started, base.read));
      duck.csv.push(await duckCsv());
      duck.typed.push(await duckTyped());
      await connection.run('DROP TABLE IF EXISTS c');
      reopen.push(await ours('reopen'));
      duck.file.push(await duckFile());
      duck.parquet.push(await duckParquet());
    }
    await ended(child);
    if (base) await ended(base.started);
    // A reopen in a fresh process, as on a server's start: nothing that earlier work released is
    // there to be reused. Each round starts the program again (its start is outside the timer),
    // alternating with DuckDB's new instance on its file.
    const fresh = [];
    const freshDuck = [];
    for (let i = 0; i <= runs; ++i) {
      const { started, read } = await startOurs();
      const answer = await ours('reopen', started, read);
      await ended(started);
      const duckMs = await duckFile();
      if (i === 0) continue;
      fresh.push(answer);
      freshDuck.push(duckMs);
    }
    connection.closeSync();
    instance.closeSync();
    if (core !== undefined) pin(affinity, false);
    return { first, baseFirst, reopen, fresh, freshDuck, duck, columns, peakThreads };
  };

  const ratio = (a, b) => {
    const r = a.map((x, i) => x / b[i]);
    return `${median(r).toFixed(3)} [${Math.min(...r).toFixed(3)}-${Math.max(...r).toFixed(3)}]`;
  };
  const ms = (list) => `${Math.min(...list).toFixed(0).padStart(7)} ${median(list).toFixed(0).padStart(7)}`;
  const peakMb = (list) => `peak memory ${(Math.min(...list) / 1e6).toFixed(0)} ${(median(list) / 1e6).toFixed(0)} MB`;
  const report = (title, { first, baseFirst, reopen, fresh, freshDuck, duck, columns }) => {
    const firstOpen = first.map((f) => f.open);
    const firstPeak = first.map((f) => f.peak);
    const csvMs = duck.csv.map((d) => d.ms);
    const typedMs = duck.typed.map((d) => d.ms);
    const typedPeak = duck.typed.map((d) => d.peak);
    const reopenOpen = reopen.map((r) => r.open);
    const reopenRead = reopen.map((r) => r.open + r.sum);
    const freshRead = fresh.map((r) => r.open + r.sum);
    console.log(`\n${title}; ${rows} records in ${columns.length} columns; DuckDB ${version}; ${runs} rounds ` +
      `alternating, best and median in ms`);
    console.log(`files: data.csv ${mb(csv)} MB, Events.lun ${(first[0].cacheBytes / 1e6).toFixed(0)} MB, ` +
      `data.duckdb ${mb(database)} MB, data.parquet ${mb(parquet)} MB; every result checked`);
    console.log(`                                                              best  median`);
    console.log(`ours   first load (open, read data.csv, write the cache)  ${ms(firstOpen)}  ${peakMb(firstPeak)}`);
    if (baseFirst.length) {
      console.log(`base   first load (the baseline program)                  ${ms(baseFirst.map((f) => f.open))}  ` +
        peakMb(baseFirst.map((f) => f.peak)));
    }
    console.log(`ours   reopen (open, load the cache)                      ${ms(reopenOpen)}`);
    console.log(`ours   reopen + checksum of every column                  ${ms(reopenRead)}  ` +
      `(checksum median ${median(reopen.map((r) => r.sum)).toFixed(0)})`);
    console.log(`ours   reopen in a fresh process + checksum               ${ms(freshRead)}  ` +
      `(DuckDB's file in the same rounds ${ms(freshDuck).trim().replace(/ +/, ' ')})`);
    console.log(`DuckDB read data.csv into a table (all_varchar)           ${ms(csvMs)}  ` +
      peakMb(duck.csv.map((d) => d.peak)));
    console.log(`DuckDB read data.csv into a table (types detected)        ${ms(typedMs)}  ${peakMb(typedPeak)}`);
    console.log(`DuckDB open data.duckdb + checksum of every column        ${ms(duck.file)}`);
    console.log(`DuckDB checksum of every column of data.parquet           ${ms(duck.parquet)}`);
    console.log(`reopen / first load:                       ${ratio(reopenOpen, firstOpen)}  (target at most 0.1)`);
    console.log(`reopen + checksum / DuckDB database file:  ${ratio(reopenRead, duck.file)}  (target at most 1.0)`);
    console.log(`reopen + checksum / DuckDB Parquet:        ${ratio(reopenRead, duck.parquet)}`);
    console.log(`reopen in a fresh process + checksum / DuckDB database file: ${ratio(freshRead, freshDuck)}  (target at most 1.0)`);
    console.log(`first load / DuckDB read CSV (all_varchar): ${ratio(firstOpen, csvMs)}`);
    console.log(`first load / DuckDB read CSV (typed):      ${ratio(firstOpen, typedMs)}  (target at most 1.0)`);
    console.log(`first load peak memory / DuckDB typed:     ${ratio(firstPeak, typedPeak)}  (target at most 1.5)`);
    if (baseFirst.length) {
      const baseOpen = baseFirst.map((f) => f.open);
      console.log(`baseline first load / DuckDB read CSV (typed): ${ratio(baseOpen, typedMs)}`);
      console.log(`first load / the baseline's first load:   ${ratio(firstOpen, baseOpen)}`);
    }
    console.log('ratios: median of the paired rounds [min-max]');
  };

  const pinned = await pass(1, Number(options.core));
  const threads = Math.max(1, Math.min(os.cpus().length, pinned.peakThreads));
  const spread = Number(options.spread) ? await pass(threads) : null;
  console.log(`load average ${loadBefore} before, ${load()} after`);
  report(`one thread: ours and DuckDB (threads = 1) pinned to core ${options.core}, ours with its reading ` +
    'threads on that core', pinned);
  if (spread) report(`${threads} threads, the most that ours ran at once (its reader's threads and page prefaulters): ` +
    `DuckDB with threads = ${threads}, neither pinned`, spread);
} catch (error) {
  rmSync(baseDir, { recursive: true, force: true });
  fail(error.stack ?? String(error));
}
rmSync(dir, { recursive: true, force: true });
rmSync(baseDir, { recursive: true, force: true });
