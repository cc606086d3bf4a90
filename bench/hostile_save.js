// The same read, append and write as `bench_tool save`, done by the npm
// package hostile: getFile(path, true), one entry pushed, writeFile(lines).
// Its writes go to hostile.HOSTS, which is pointed at the file given here.
//
//   node hostile_save.js HOSTILE_DIR HOSTS_FILE
'use strict';
const path = require('path');
const hostile = require(path.join(process.argv[2], 'node_modules', 'hostile'));

const file = process.argv[3];
hostile.HOSTS = file;
const lines = hostile.getFile(file, true);
lines.push(['192.0.2.1', 'added.example']);
hostile.writeFile(lines);
