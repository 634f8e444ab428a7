Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 1
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 25
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gd = Rnd()
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = ga(&h5F)
  g0.FillRect Surface1.ScrollX, 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Abs((-12 * 48407)), 0)
  Print Str(Surface1.ScrollX)
End Sub
Sub Surface1_NextFrame()
  gd = gd
  Touch gsa(0)
  Select Case RGB(Surface1.ScrollX And 255, 0, 0)
    Case 0, 1
      gd = 99.5
    Case 2 To 5
      gsp = Surface1.NewSprite(gp, Limit, Surface1.ScrollX)
    Case Else
      gp = Make(Limit)
  End Select
  ga(-48) = Surface1.ScrollX
  gsp.Group = Floor(Rnd())
  gsa(Limit) = gsp
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gs = Mid(Mid(Mid(Mid(gs, 1 + Abs(&h4F Mod 4)), 1 + Abs(RGB(gi And 255, 0, 0) Mod 4)), 1 + Abs((gi Mod Surface1.ScrollX) Mod 4)), 1 + Abs(gi Mod 4))
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  ga(RGB(Len(Str(gi)) And 255, 0, 0)) = ga(Floor(gd))
  gb = Not Not False
  gsp = Surface1.NewSprite(gp, (Twice(39811) * Len(gs)), &h4F)
  gs = Mid(Mid("t3", 1 + Abs((Twice(gi) Mod (81300 \ 14865)) Mod 4)), 1 + Abs(((RGB(-28 And 255, 0, 0) + (-60 Mod gi)) + (RGB(gi And 255, 0, 0) \ gi)) Mod 4))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
