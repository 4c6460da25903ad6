window.yRuns = (window.yRuns || 0) + 1;
require('plain/x.js');
