// The compiled-file writer library; its routines arrive with the loaders they mirror.
namespace mv::mbn {}
