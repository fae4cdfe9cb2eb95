/* Part of the built-in behaviour, written as a script.
   A hungry being standing on land eats; a hungry being on land slows down to
   eat; a being in the water swims at speed 12; every other being walks up to
   the pace of level ground. The heading wobbles by up to three steps either
   way. Unlike the built-in apes, these never look for a partner. */

function(wobble){
  w=random%7;
  w=w-3;
  facing=facing+w;
}

function(being){
  on_land=location_z>=water_level;
  starving=energy<hungry;
  /* standing still on land, a being goes on eating until it is full */
  if(speed==0){
    if(on_land){starving=energy<3840;}
  }
  if(starving){
    if(on_land){
      if(speed==0){energy=energy+240;}
      speed=speed-3;
    }
  }
  if(on_land==0){speed=12;}
  if(starving==0){
    if(on_land){
      if(speed<17){speed=speed+1;}
    }
  }
  speak=0;
  run(wobble);
}
