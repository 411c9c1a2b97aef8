// Validates a glTF or GLB file with the glTF validator (the npm package gltf-validator) and
// prints its report's counts and issues. Exit status: 0 when the file has no errors, 1 when
// it has some, 2 when the validator cannot be loaded or the file cannot be read.
// usage: node validate_gltf.js FILE [NODE_MODULES_DIR]
'use strict';
const fs = require('fs');
const path = require('path');

const file = process.argv[2];
const modules = process.argv[3];
let validator;
try {
    validator = modules ? require(path.resolve(modules, 'gltf-validator'))
                        : require('gltf-validator');
} catch (e) {
    console.log('gltf-validator not found: ' + e.message);
    process.exit(2);
}
let bytes;
try {
    bytes = new Uint8Array(fs.readFileSync(file));
} catch (e) {
    console.log('cannot read ' + file + ': ' + e.message);
    process.exit(2);
}
// Images and buffers the file names by uri are read beside it, as a viewer reads them.
const externalResourceFunction = (uri) => new Promise((resolve, reject) => {
    fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) => {
        if (error) reject(error.toString());
        else resolve(new Uint8Array(data));
    });
});
validator.validateBytes(bytes, {uri: path.basename(file), maxIssues: 50, externalResourceFunction})
    .then((report) => {
        const i = report.issues;
        console.log(`errors ${i.numErrors} warnings ${i.numWarnings} infos ${i.numInfos} hints ${i.numHints}`);
        for (const m of i.messages)
            console.log(`${['error', 'warning', 'info', 'hint'][m.severity]} ${m.code} ${m.pointer || ''}: ${m.message}`);
        process.exit(i.numErrors > 0 ? 1 : 0);
    }, (error) => {
        console.log('validation failed: ' + error);
        process.exit(1);
    });
