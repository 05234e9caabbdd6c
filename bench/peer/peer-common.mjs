// What the peer scripts share: the median of timed rounds, seconds since a start, and a scratch folder
// that a failure removes before the script ends.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

export const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

// A new folder under the system's temporary folder, and fail(message), which prints the message,
// removes the folder and ends the script with status 1.
export function scratchFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const fail = (message) => {
    console.error(message);
    fs.rmSync(folder, { recursive: true, force: true });
    process.exit(1);
  };
  return { folder, fail };
}

// The command line's --name value pairs over the defaults, each name one of theirs; anything else
// prints the usage and ends the script with status 2.
export function parseOptions(defaults, usage) {
  const options = { ...defaults };
  for (let i = 2; i < process.argv.length; i += 2) {
    const name = process.argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= process.argv.length) {
      console.error(usage);
      process.exit(2);
    }
    options[name] = process.argv[i + 1];
  }
  return options;
}
