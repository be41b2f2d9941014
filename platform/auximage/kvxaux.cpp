// Placeholder until the support image lands: registers no image.
namespace plat {
void RegisterBuiltInImages() {}
} // namespace plat
