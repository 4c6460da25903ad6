// A game whose update's install a crash cut short: before its first script ran, the program
// finished the install, so the scripts it loads from storage are all of the new version.
(function () {
'use strict';
var files = jsb.FileUtils.getInstance();
var writable = files.getWritablePath();
require('src/version.js');
require('src/rules.js');
check(window.gameVersion === 2 && window.rulesVersion === 2, "the update's script runs");
check(!files.isFileExist('src/old.js'), 'the file the update dropped is gone');
check(!files.isFileExist(writable + 'update_temp/project.manifest.install'), 'the install plan is gone');
check(!files.isFileExist(writable + 'installs-begun'), 'no install is listed as begun');
var installed = JSON.parse(files.getStringFromFile(writable + 'update/project.manifest'));
check(installed.version === '2.0.0', 'the installed manifest is the new one: ' + installed.version);
})();
