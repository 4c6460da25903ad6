// jsb.Manifest: a manifest read from text and from a file, its URLs, version and search paths.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath();
var text = JSON.stringify({
    packageUrl: 'http://127.0.0.1:1/remote-assets',
    remoteManifestUrl: 'http://127.0.0.1:1/remote-assets/project.manifest',
    remoteVersionUrl: 'http://127.0.0.1:1/remote-assets/version.manifest',
    version: '1.2.10',
    assets: { 'src/main.js': { size: 10, md5: '0123456789abcdef0123456789abcdef' } },
    searchPaths: ['res', 'extra/']
});

var m = new jsb.Manifest(text, root + 'store/');
check(m.isLoaded() && m.isVersionLoaded() && !m.isUpdating(), 'parsed from text');
check(m.getPackageUrl() === 'http://127.0.0.1:1/remote-assets/', 'package URL gets its slash: ' + m.getPackageUrl());
check(m.getManifestFileUrl() === 'http://127.0.0.1:1/remote-assets/project.manifest', 'manifest URL');
check(m.getVersionFileUrl() === 'http://127.0.0.1:1/remote-assets/version.manifest', 'version URL');
check(m.getVersion() === '1.2.10' && m.getManifestRoot() === root + 'store/', 'version and root');
check(JSON.stringify(m.getSearchPaths()) === JSON.stringify([root + 'store/', root + 'store/extra/', root + 'store/res/']),
      'search paths: ' + JSON.stringify(m.getSearchPaths()));
m.setUpdating(true);
check(m.isUpdating(), 'setUpdating');

fu.createDirectory(root + 'local/');
fu.writeStringToFile(text, root + 'local/project.manifest');
var f = new jsb.Manifest(root + 'local/project.manifest');
check(f.isLoaded() && f.getManifestRoot() === root + 'local/', 'parsed from a file: ' + f.getManifestRoot());

var e = new jsb.Manifest();
check(!e.isLoaded(), 'an empty manifest is not loaded');
e.parseJSONString('{not json', root);
check(!e.isLoaded(), 'bad JSON leaves it not loaded');
e.parseFile(root + 'local/project.manifest');
check(e.isLoaded() && e.getVersion() === '1.2.10', 'parseFile');

var bad = null;
try { bad = new jsb.Manifest(1, 2, 3); } catch (err) {}
check(bad === null || bad.getVersion() === undefined, 'three arguments are refused');
check(jsb.Manifest.prototype.getVersion.call({}) === undefined, 'a foreign receiver is refused');
console.log('manifest checks done');
