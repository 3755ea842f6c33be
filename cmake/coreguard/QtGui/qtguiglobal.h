// Every Qt GUI, Widgets and PrintSupport header starts here. The core library finds
// this one first: the engine builds without the GUI, and whatever brings it in
// belongs under shell/.
#error "Qt GUI in the core: move this code under shell/ or reach the window through an interface"
