window.resOnlyFrom = 'gameres';
