// The file service, the plist parser and jsb.onError as a game uses them: files written to the
// writable folder read back, a property list shipped with the game parses, and an uncaught
// error in a later frame reaches the script's error callback.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath() + 'files-game/';

check(fu === jsb.FileUtils.getInstance(), 'getInstance gives one object');
check(fu.createDirectory(root + 'saves/') && fu.isDirectoryExist(root + 'saves/'), 'a folder is made');
check(fu.writeStringToFile('progress: 7', root + 'saves/slot1.txt'), 'text is written');
check(fu.getStringFromFile(root + 'saves/slot1.txt') === 'progress: 7', 'text reads back');
var bytes = new Uint8Array([0, 127, 128, 255]);
check(fu.writeDataToFile(bytes, root + 'saves/slot1.bin'), 'bytes are written');
var back = fu.getDataFromFile(root + 'saves/slot1.bin');
check(back.length === 4 && back[0] === 0 && back[3] === 255, 'bytes read back');
check(fu.writeValueMapToFile({ level: 3, name: 'hero', flags: [true, false] }, root + 'saves/state.plist'), 'a map is written');
var state = fu.getValueMapFromFile(root + 'saves/state.plist');
check(state.level === 3 && state.name === 'hero' && state.flags[1] === false, 'the map reads back');

var list = ['old', 'old', 'old', 'old', 'old'];
fu.listFilesRecursively(root, list);
check(list.length === 4, 'listFilesRecursively lists the folder and the three files: ' + list.length);

var atlas = jsb.PlistParser.getInstance().parse(fu.getStringFromFile('atlas.plist'));
check(atlas && atlas.frames['hero_1.png'].rotated === true && atlas.metadata.format === 2,
      'the shipped property list parses');
check(jsb.__isLittleEndian__ === true, 'byte order flag');
check(jsb.loadFont('Missing', "url('fonts/none.ttf')") === null, 'a missing font gives null');

var errors = [];
jsb.onError(function (location, message, stack) { errors.push(message); });

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 3) throw new Error('late failure');
    if (frames === 6) {
        check(errors.length === 1 && /late failure/.test(errors[0]), 'jsb.onError heard the uncaught error');
        check(fu.removeDirectory(root) && !fu.isDirectoryExist(root), 'the folder is removed');
    }
};
