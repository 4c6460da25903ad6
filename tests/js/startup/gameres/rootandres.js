window.rootAndResFrom = 'gameres';
