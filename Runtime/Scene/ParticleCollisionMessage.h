// "OnParticleCollision": sent by the particles of both particle systems to the two game objects of
// a collision, each with the other as its argument (defined with the game object's messages).
#pragma once

struct MessageIdentifier;
extern MessageIdentifier kParticleCollisionMessage;
