// The file service against a real writable folder: linked folders, links to files, read-only
// files and names with "." and ".." components.
(function () {
    var fu = jsb.FileUtils.getInstance();
    var root = fu.getWritablePath();

    // Links back to a parent are listed but not followed twice; the listing ends.
    var found = [];
    fu.listFilesRecursively(root + 'tree', found);
    var listed = found.map(function (p) { return p.slice(root.length); }).sort();
    check(JSON.stringify(listed) === JSON.stringify(['tree/a/', 'tree/a/b/', 'tree/a/b/leaf.txt', 'tree/a/b/up/', 'tree/a/self/']),
          'a tree with links to itself is listed once (' + JSON.stringify(listed) + ')');

    // Writing through a link writes its target and keeps the link.
    check(fu.writeStringToFile('through the link', root + 'link.txt') === true, 'writing through a link succeeds');
    check(fu.getStringFromFile(root + 'target.txt') === 'through the link', 'the target got the text');
    check(fu.getStringFromFile(root + 'link.txt') === 'through the link', 'the link still leads there');
    // A read-only file is not replaced, and the script is told so.
    check(fu.writeStringToFile('new', root + 'readonly.txt') === false, 'writing a read-only file fails');
    check(fu.getStringFromFile(root + 'readonly.txt') === 'kept', 'the read-only file is kept');

    // Names with "." and ".." find the update/ copy first and come back normalised.
    ['data.txt', 'nosuch/../data.txt', './data.txt', 'a/./b/../../data.txt'].forEach(function (name) {
        var full = fu.fullPathForFilename(name);
        check(full === root + 'update/data.txt' && fu.getStringFromFile(name) === 'update',
              name + ' is the update/ copy (' + full + ')');
    });
    // Property lists keep carriage returns and refuse what XML cannot hold.
    var plist = root + 'saved.plist';
    check(fu.writeToFile({ text: 'a\r\nb\rc', tab: 'x\ty' }, plist) === true, 'a map with CR and tab is written');
    var back = fu.getValueMapFromFile(plist);
    check(back.text === 'a\r\nb\rc' && back.tab === 'x\ty', 'and reads back unchanged (' + JSON.stringify(back) + ')');
    ['\u0001', '\u0000', '\ud800', '\uffff'].forEach(function (bad) {
        check(fu.writeToFile({ text: 'x' + bad }, plist) === false, 'a value holding ' + JSON.stringify(bad) + ' is not written');
    });
    ['\u0001', '\uffff'].forEach(function (bad) {
        check(fu.writeToFile({ ['k' + bad]: 1 }, plist) === false, 'a key holding ' + JSON.stringify(bad) + ' is not written');
    });
    check(fu.getValueMapFromFile(plist).text === 'a\r\nb\rc', 'the file written before is kept');
    console.log('PASS filesystem done');
})();
