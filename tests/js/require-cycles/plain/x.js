window.xRuns = (window.xRuns || 0) + 1;
require('plain/y.js');
