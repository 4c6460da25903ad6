// The rest of jsb.FileUtils as a game sees it: paths, search paths and resolutions, lookups,
// caches, renames, sizes, vectors and the writable folder.
(function () {
    var fu = jsb.FileUtils.getInstance();
    var w = fu.getWritablePath();
    var dir = w + 'fu/';
    check(fu.createDirectory(dir), 'createDirectory');

    // Paths.
    check(fu.isAbsolutePath('/a') === true && fu.isAbsolutePath('a') === false, 'isAbsolutePath');
    check(fu.normalizePath('a/b/../c') === 'a/c' && fu.normalizePath('a/./b/.') === 'a/b', 'normalizePath');
    check(fu.getFileDir('/a/b/c.txt') === '/a/b', 'getFileDir');
    check(fu.getFileExtension('x/Name.PNG') === '.png', 'getFileExtension (' + fu.getFileExtension('x/Name.PNG') + ')');
    check(fu.fullPathFromRelativeFile('b.png', '/x/y/a.plist') === '/x/y/b.png', 'fullPathFromRelativeFile');
    check(fu.getSuitableFOpen(dir + 'x') === dir + 'x', 'getSuitableFOpen');

    // Files: size, rename both ways, remove.
    check(fu.writeStringToFile('12345', dir + 'a.txt'), 'writeStringToFile');
    check(fu.getFileSize(dir + 'a.txt') === 5, 'getFileSize');
    check(fu.renameFile(dir, 'a.txt', 'b.txt') && fu.isFileExist(dir + 'b.txt') && !fu.isFileExist(dir + 'a.txt'),
          'renameFile in a folder');
    check(fu.renameFile(dir + 'b.txt', dir + 'c.txt') && fu.getStringFromFile(dir + 'c.txt') === '12345',
          'renameFile by paths');
    check(fu.removeFile(dir + 'c.txt') && !fu.isFileExist(dir + 'c.txt'), 'removeFile');
    check(fu.getDataFromFile(dir + 'missing.bin') === null, 'getDataFromFile of a missing file is null');

    // Vectors and maps.
    check(fu.writeValueVectorToFile([1, 'two', { three: 3 }], dir + 'v.plist'), 'writeValueVectorToFile');
    check(JSON.stringify(fu.getValueVectorFromFile(dir + 'v.plist')) === '[1,"two",{"three":3}]', 'getValueVectorFromFile');
    check(fu.writeToFile({ k: 'v' }, dir + 'm.plist') && fu.getValueMapFromFile(dir + 'm.plist').k === 'v', 'writeToFile');
    var xml = fu.getStringFromFile(dir + 'm.plist');
    check(fu.getValueMapFromData(xml, xml.length).k === 'v', 'getValueMapFromData');
    check(JSON.stringify(fu.getValueMapFromData(xml, 10)) === '{}', 'getValueMapFromData reads only the given length');
    var listed = fu.listFiles(dir).map(function (p) { return p.slice(dir.length); }).sort();
    check(JSON.stringify(listed) === '["../","./","m.plist","v.plist"]', 'listFiles lists every entry (' + JSON.stringify(listed) + ')');

    // Search paths and resolutions.
    var original = fu.getSearchPaths();
    check(fu.isFileExist('real.txt') === false, 'res/ is not searched yet');
    fu.addSearchPath('res/');
    check(fu.isFileExist('real.txt') && fu.getStringFromFile('real.txt') === 'hello', 'addSearchPath at the back');
    var given = fu.getOriginalSearchPaths();
    check(given[given.length - 1] === 'res/',
          'getOriginalSearchPaths keeps the path as given (' + JSON.stringify(given) + ')');
    fu.setSearchPaths(original);
    fu.purgeCachedEntries();
    check(fu.isFileExist('real.txt') === false, 'setSearchPaths restores them');
    fu.addSearchPath(dir, true);
    check(fu.getSearchPaths()[0] === dir, 'addSearchPath at the front');
    fu.setSearchPaths(original);
    fu.setSearchResolutionsOrder(['res/']);
    check(JSON.stringify(fu.getSearchResolutionsOrder()) === '["res/",""]' && fu.isFileExist('real.txt'),
          'setSearchResolutionsOrder (' + JSON.stringify(fu.getSearchResolutionsOrder()) + ')');
    fu.addSearchResolutionsOrder('hd', true);
    check(fu.getSearchResolutionsOrder()[0] === 'hd/', 'addSearchResolutionsOrder at the front');
    fu.setSearchResolutionsOrder(['']);
    fu.purgeCachedEntries();

    // The lookup dictionary renames names before the search.
    fu.loadFilenameLookupDictionaryFromFile('lookup.plist');
    check(fu.getStringFromFile('alias.txt') === 'hello', 'loadFilenameLookupDictionaryFromFile');

    // A cached answer stays until the cache is purged.
    fu.writeStringToFile('cached', w + 'update/cached.txt');
    check(fu.fullPathForFilename('cached.txt') === w + 'update/cached.txt', 'the path is found');
    fu.removeFile(w + 'update/cached.txt');
    check(fu.fullPathForFilename('cached.txt') === w + 'update/cached.txt', 'and cached');
    fu.purgeCachedEntries();
    check(fu.fullPathForFilename('cached.txt') === '', 'purgeCachedEntries forgets it');

    // Settings read back.
    fu.setPopupNotify(false);
    check(fu.isPopupNotify() === false, 'setPopupNotify');
    fu.setPopupNotify(true);
    var rootPath = fu.getDefaultResourceRootPath();
    fu.setDefaultResourceRootPath('/elsewhere/');
    check(fu.getDefaultResourceRootPath() === '/elsewhere/', 'setDefaultResourceRootPath');
    fu.setDefaultResourceRootPath(rootPath);
    fu.setWritablePath(dir);
    check(fu.getWritablePath() === dir, 'setWritablePath');
    fu.setWritablePath(w);
    check(fu.removeDirectory(dir) && !fu.isDirectoryExist(dir), 'removeDirectory');
    console.log('PASS fileutils done');
})();
